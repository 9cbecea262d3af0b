// `lumivale video`: video files to a DVD-Video folder, one title per source.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "app/cli/dvd_options.h"
#include "authoring/video_build.h"
#include "authoring/video_job.h"
#include "core/dvd_params.h"
#include "core/ui_text.h"
#include "subtitle/subtitle_track.h"

namespace lumivale::cli {

namespace {

// The DVD was made, but a source ended early (see the footer).
constexpr int kShortTitleStatus = 3;

// Filled by CLI11 from the video options and read once by RunVideo.
struct VideoOptions {
    std::vector<std::string> sources;
    std::string output;
    DvdOptions dvd;
    std::vector<std::string> subtitles;  // "N:FILE"
    std::vector<std::string> titleNames;  // "N:TEXT"
    bool noAutoSubtitles = false;
    int title = 0;  // of DVD folder sources; 0 = every title
};

// Seconds from "SS", "MM:SS" or "HH:MM:SS"; -1 when malformed.
int ParseTime(const std::string& text) {
    // Each field must be 1 to 6 digits and there are at most three; "1:30" gives 1, then 1*60+30 =
    // 90. Fields are not limited to 59, so "1:90" gives 150.
    if (text.empty()) return -1;
    int total = 0;
    size_t pos = 0;
    int fields = 0;
    // The test allows pos to equal the size, so an empty part after a trailing colon, as in "12:",
    // is seen and rejected.
    while (pos <= text.size()) {
        const size_t colon = text.find(':', pos);
        const std::string part = text.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 6) return -1;
        total = total * 60 + std::atoi(part.c_str());
        if (++fields > 3) return -1;
        if (colon == std::string::npos) break;
        pos = colon + 1;
    }
    return total;
}

// "PATH@START-END" (either time may be left out) or a plain PATH. A name that
// exists as a file is always taken whole, even when it holds an '@'.
bool SplitSource(const std::string& arg, std::string& path, int& start, int& end) {
    path = arg;
    start = 0;
    end = -1;
    // Asked of the name, not by opening it: opening a pipe would wait for
    // a writer.
    std::error_code ec;
    if (std::filesystem::exists(arg, ec)) return true;
    // The last '@' splits, so an earlier '@' stays in the path: "a@b/clip.mp4@1:30-" gives path
    // "a@b/clip.mp4" from 90 s.
    const size_t at = arg.rfind('@');
    if (at == std::string::npos) return true;
    const std::string range = arg.substr(at + 1);
    const size_t dash = range.find('-');
    // After the '@' a dash is required: "clip@90", when no such file exists, is an error rather
    // than a path.
    if (dash == std::string::npos) return false;
    const std::string from = range.substr(0, dash), to = range.substr(dash + 1);
    // A time left out keeps its default, start 0 or end -1 for the end; the assignment inside the
    // test sets the value only when it is given.
    if (!from.empty() && (start = ParseTime(from)) < 0) return false;
    if (!to.empty() && (end = ParseTime(to)) < 0) return false;
    // A given end must lie after the start: "@2:00-1:00" and "@5-5" fail, while an end left out
    // (-1) passes any start.
    if (end >= 0 && end <= start) return false;
    path = arg.substr(0, at);
    return true;
}

int RunVideo(const VideoOptions& o) {
    // The DVD parameters are built once and shared by every title of the build.
    const CDVDParams params = MakeDvdParams(o.dvd);

    CVideoJob job;
    for (const auto& arg : o.sources) {
        std::string path;
        int start = 0, end = -1;
        if (!SplitSource(arg, path, start, end)) {
            PrintMessage("Not a source or a range (PATH@START-END): " + arg);
            // Status 2 marks a usage error and 1 a source that cannot be used, as the footer
            // lists.
            return 2;
        }
        // A DVD folder stands for its titles (or the one --title names).
        std::vector<std::string> titlePaths;
        std::string message;
        // The path resolves to one or more title paths, and the loop below adds a job entry for
        // each.
        if (!ResolveDvdSource(path, o.title, titlePaths, message)) {
            PrintMessage(message);
            return 1;
        }
        // A range is kept only when the argument yields a single title.
        if (titlePaths.size() > 1 && (start != 0 || end >= 0)) {
            PrintMessage("A range of a DVD needs one of its titles, chosen with --title: " + arg);
            return 2;
        }
        for (const std::string& titlePath : titlePaths) {
            JobEntry entry;
            if (!ProbeJobEntry(titlePath, entry, message)) {
                PrintMessage(message);
                return 1;
            }
            // A show is made whole from its photos: a range would only cut its budget.
            if (entry.slideShow && (start != 0 || end >= 0)) {
                PrintMessage("A slide-show project is built whole and takes no range: " + arg);
                return 2;
            }
            if (!RangeStartsInside(entry, start, message)) {
                PrintMessage(message);
                return 1;
            }
            if (!job.Add(entry)) {
                PrintMessage(FormatText(text::kTooManySources, titlePath.c_str()));
                return 1;
            }
            // The range goes to the entry just added, the last one.
            job.SetRange(job.Entries().size() - 1, start, end);
        }
    }

    // Subtitle files: named per source, else the one found beside a source.
    std::vector<std::string> subtitleOf(job.Entries().size());
    for (const auto& s : o.subtitles) {
        const size_t colon = s.find(':');
        // No colon, or non-digits before it, gives index 0, which is rejected; "2:" with no file
        // is rejected too, and a later entry for the same N replaces an earlier one.
        const int index = colon == std::string::npos ? 0 : std::atoi(s.substr(0, colon).c_str());
        if (index < 1 || index > static_cast<int>(subtitleOf.size()) || colon + 1 >= s.size()) {
            PrintMessage("Not a source number and subtitle file (N:FILE): " + s);
            return 2;
        }
        subtitleOf[static_cast<size_t>(index - 1)] = s.substr(colon + 1);
    }
    for (size_t i = 0; i < subtitleOf.size(); ++i) {
        if (job.Entries()[i].slideShow) continue;  // a show's title carries no subtitles
        std::string sub = subtitleOf[i];
        // The file beside the source is looked for only when none was named and auto subtitles are
        // on.
        if (sub.empty() && !o.noAutoSubtitles) sub = FindSubtitleBeside(job.Entries()[i].path);
        if (sub.empty()) continue;
        std::string why;
        // The second argument is whether the TV system is "ntsc"; an unusable file is reported and
        // the title still built.
        if (!SubtitleUsable(sub, o.dvd.tv == "ntsc", why)) {
            PrintMessage(why);  // the title is made without them
            continue;
        }
        PrintMessage(FormatText(text::kUsingSubtitle, sub));
        job.SetSubtitle(i, sub);
    }

    for (const auto& s : o.titleNames) {
        const size_t colon = s.find(':');
        // Parsed as the subtitles are, except that the text may be empty: "2:" gives the second
        // entry an empty name.
        const int index = colon == std::string::npos ? 0 : std::atoi(s.substr(0, colon).c_str());
        if (index < 1 || index > static_cast<int>(job.Entries().size())) {
            PrintMessage("Not a source number and title name (N:TEXT): " + s);
            return 2;
        }
        job.SetMenuName(static_cast<size_t>(index - 1), s.substr(colon + 1));
    }

    CCliProgress progress;
    CCliBuildUser user(o.dvd);
    CVideoBuild build(params, user, &progress);
    // Titles are built from title set startTitle on.
    const bool ok = build.Run(job, o.output, o.dvd.startTitle);
    // Finish is called whatever Run returned, before the warnings and the result are printed.
    progress.Finish();
    if (build.MultiplexerWarnings() > 0)
        PrintMessage(FormatText(text::kDvdMuxWarnings, std::to_string(build.MultiplexerWarnings())));
    if (!ok) return 1;
    PrintMessage(GetText(text::kReadyToBurnCaption));
    // Made, but a source ended early: a status of its own for scripts.
    return build.ShortTitles() > 0 ? kShortTitleStatus : 0;
}

}  // namespace

void AddVideoCommand(CLI::App& app, int& exitCode) {
    // The options live in a shared_ptr held by the callback, so CLI11's targets outlive this
    // function.
    auto o = std::make_shared<VideoOptions>();
    auto* cmd = app.add_subcommand("video", "Make a DVD-Video folder from video files, one title per source");
    cmd->footer(
        "SOURCE is a media file (any kind FFmpeg reads, a VOB, a still picture) or a\n"
        "part of one: PATH@START-END with times as SS, MM:SS or HH:MM:SS; either may be left out\n"
        "(clip.mp4@1:30-  from 1:30 to the end). Sources become title sets in the order given.\n"
        "A DVD's VIDEO_TS folder (or the folder holding it, or its VIDEO_TS.IFO) gives each of\n"
        "its titles, or only the one --title N names (a range then applies to that title).\n"
        "A slide-show project (.qxs, see `lumivale slideshow`) is a source too, built whole.\n"
        "A subtitle file beside a source (same name, .srt, .srt.txt or .sub) is taken unless\n"
        "--no-auto-subtitles; --subtitle 2:film.srt gives the second source its own.\n"
        "Exit status: 0 made, 1 failed, 2 usage, 3 made but a source ended more than a second\n"
        "before its length (a damaged or cut file).");
    cmd->add_option("sources", o->sources, "Media files (PATH or PATH@START-END)")->required();
    cmd->add_option("-o,--output", o->output, "The DVD folder: receives VIDEO_TS and AUDIO_TS")->required();
    AddDvdOptions(*cmd, o->dvd, "Title-set number of the first source; earlier ones stay");
    cmd->add_option("--title", o->title, "Of a DVD folder source, only this title (default: every title)")
        ->check(CLI::Range(1, 99));
    cmd->add_option("-s,--subtitle", o->subtitles,
                     "Subtitle file of a source: N:FILE (N counts the sources from 1; .srt, .srt.txt or .sub)")
        ->allow_extra_args(false);
    cmd->add_option("--title-name", o->titleNames,
                    "Name of a source's title in the menu: N:TEXT (default: its file name without extension)")
        ->allow_extra_args(false);
    cmd->add_flag("--no-auto-subtitles", o->noAutoSubtitles,
                  "Do not take a subtitle file found beside a source (same name, .srt/.srt.txt/.sub)");
    // RunVideo's status, from 0 to 3, goes into the caller's exitCode.
    cmd->callback([o, &exitCode] { exitCode = RunVideo(*o); });
}

}  // namespace lumivale::cli
