// `lumivale slideshow`: a photo slide show (a project, or photos and music
// named on the command line) to one DVD-Video title.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "app/cli/dvd_options.h"
#include "authoring/messages.h"
#include "authoring/slide_show_build.h"
#include "core/ui_text.h"
#include "media/media_decoder.h"
#include "platform/image_reader.h"
#include "slideshow/effect_names.h"
#include "slideshow/photo_slide_source.h"
#include "slideshow/slide_show_list.h"
#include "slideshow/slide_show_project.h"

namespace lumivale::cli {

namespace {

namespace fs = std::filesystem;

// Exit statuses: 1 when a file, the project or the build fails, 2 when the command line asks for
// something that cannot be done.
constexpr int kFailure = 1;
constexpr int kUsageError = 2;

// Filled by CLI11 from the slideshow options and read once by RunSlideShow; the show, transition
// and motion settings apply only to photos given with --photos, never to a project's own slides.
struct SlideShowOptions {
    std::string project;
    std::string output;
    std::vector<std::string> photos;
    std::vector<std::string> music;
    // Both times are range-checked by CLI11 to 0..kMaxPhaseSeconds, and their defaults appear in
    // the help.
    int showSeconds = 5;
    int transitionSeconds = 2;
    // Matched ignoring case, both by the option check and by EffectIdIgnoringCase.
    std::string transition = "Auto";
    std::string motion = "Auto";
    std::vector<std::string> narrations;  // "PHOTO=WAV"
    bool syncToMusic = false;
    std::string saveProject;
    std::string titleName;  // in the menu
    DvdOptions dvd;
};

// The names a user may give: each table's named entries, then "None".
std::vector<std::string> EffectNames(const std::vector<EffectChoice>& choices) {
    std::vector<std::string> names;
    // Each choice's name goes in unchanged, so CLI::IsMember accepts exactly these names, apart
    // from case.
    for (const EffectChoice& c : choices) names.push_back(c.name);
    return names;
}

// Projects keep full paths, so that they open from any folder.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    // When the path cannot be made absolute it is kept as given; lexically_normal only rewrites
    // the text, so "a/../b.jpg" becomes the current folder plus "b.jpg" without reading the disk.
    return ec ? path : full.lexically_normal().string();
}

bool IsReadableFile(const std::string& path) {
    std::error_code ec;
    // Only regular files pass; a folder, a missing path or a failed query gives false, reported
    // through the error code rather than an exception.
    return fs::is_regular_file(path, ec);
}

// The row of PHOTO in "PHOTO=WAV": the photo's path as given on the command
// line, or its number counted from 1 over the whole list. Paths may hold '=',
// so every split is tried.
bool FindNarrationRow(const std::string& arg, const std::vector<std::string>& given, size_t listSize, size_t& row,
                      std::string& wav) {
    // Every '=' is tried from the left: "a=b.jpg=v.wav" first tries photo "a", then "a=b.jpg",
    // stopping at the first split whose photo part is found.
    for (size_t eq = arg.find('='); eq != std::string::npos; eq = arg.find('=', eq + 1)) {
        const std::string photo = arg.substr(0, eq);
        wav = arg.substr(eq + 1);
        // A trailing '=' leaves no WAV, so that split is passed over.
        if (wav.empty()) continue;
        for (size_t i = 0; i < given.size(); ++i) {
            if (given[i] == photo) {
                // Command-line photos are appended after the project's slides, so the i-th given
                // photo is row listSize - given.size() + i: with 3 project slides and 2 photos the
                // list holds 5 and the second photo is row 4.
                row = listSize - given.size() + i;
                return true;
            }
        }
        // Paths are tried before numbers, so a photo given as "2" matches by path first; five
        // digits at most keep stoul well inside its range.
        if (!photo.empty() && photo.find_first_not_of("0123456789") == std::string::npos && photo.size() < 6) {
            const size_t number = std::stoul(photo);
            // Numbers count from 1 over the whole list, project slides included; 0 or a number
            // past the end falls through to the next split.
            if (number >= 1 && number <= listSize) {
                row = number - 1;
                return true;
            }
        }
    }
    return false;
}

int RunSlideShow(const SlideShowOptions& o) {
    // Checked before any file is read: nothing to produce, or no source of photos, is a usage
    // error.
    if (o.output.empty() && o.saveProject.empty()) {
        PrintMessage("Nothing to do: give -o DVDFOLDER to build the DVD, --save-project FILE to save the show, or both.");
        return kUsageError;
    }
    if (o.project.empty() && o.photos.empty()) {
        PrintMessage("No photos: give a project (SHOW.qxs) or --photos FILE...");
        return kUsageError;
    }

    CSlideShowList list;
    if (!o.project.empty()) {
        CProjectProblem problem;
        // The project's slides and music enter the list before anything from the command line;
        // missing photos do not fail the load and are only reported.
        if (!CSlideShowProject::Load(o.project, list, nullptr, problem)) {
            PrintMessage(ProjectProblemText(problem));
            return kFailure;
        }
        if (problem.missingPhotos > 0) PrintMessage(ProjectPhotosMissingText(problem));
    }

    // Photos from the command line, each with the chosen settings.
    const int32_t transition = EffectIdIgnoringCase(o.transition, TransitionChoices());
    // Looked up once, so every command-line photo gets the same transition and motion.
    const int32_t motion = EffectIdIgnoringCase(o.motion, PanZoomChoices());
    for (const std::string& photo : o.photos) {
        if (!IsReadableFile(photo)) {
            PrintMessage(FormatText(text::kCannotOpenSlideShowFile, photo));
            return kFailure;
        }
        // AddPhoto fails at kMaxSlides; the command then stops instead of building a shortened
        // show.
        if (!list.AddPhoto(FullPath(photo))) {
            PrintMessage("A slide show holds at most " + std::to_string(kMaxSlides) + " photos; " + photo +
                         " and the ones after it were not added.");
            return kFailure;
        }
        // The photo just added is the last row, so its settings can only be set after AddPhoto.
        const size_t row = list.PhotoCount() - 1;
        list.SetShowTime(row, o.showSeconds);
        list.SetTransitionTime(row, o.transitionSeconds);
        list.SetTransitionType(row, transition);
        list.SetPanZoomType(row, motion);
    }

    for (const std::string& music : o.music) {
        if (!IsReadableFile(music)) {
            PrintMessage(FormatText(text::kCannotOpenSlideShowFile, music));
            return kFailure;
        }
        const double seconds = CMediaDecoder::ProbeAudioLength(music);
        // The negated test also rejects NaN, not only zero and negative lengths.
        if (!(seconds > 0)) {
            PrintMessage(FormatText(text::kSoundFileUnreadable, music));
            return kFailure;
        }
        if (!list.AddMusic(FullPath(music), seconds)) {
            PrintMessage("A slide show holds at most " + std::to_string(kMaxMusicFiles) + " music files; " + music +
                         " was not added.");
            return kFailure;
        }
    }

    // Narrations are read after all photos and music are in, so a number can name any row and row
    // arithmetic uses the final photo count.
    for (const std::string& arg : o.narrations) {
        size_t row = 0;
        std::string wav;
        if (!FindNarrationRow(arg, o.photos, list.PhotoCount(), row, wav)) {
            PrintMessage("Not a photo and a narration file (PHOTO=WAV, PHOTO as given to --photos or its number): " +
                         arg);
            return kUsageError;
        }
        // A missing or non-regular file counts as length 0 and gets the same message as an
        // undecodable one.
        const double seconds = IsReadableFile(wav) ? CMediaDecoder::ProbeAudioLength(wav) : 0;
        if (!(seconds > 0)) {
            PrintMessage(FormatText(text::kSoundFileUnreadable, wav));
            return kFailure;
        }
        list.SetNarration(row, FullPath(wav));
        // A true result means the slide's show time was raised to fit the narration, and the user
        // is told the new time.
        if (list.FitShowTimeToNarration(row, seconds))
            PrintMessage(FormatText(text::kNarrationRaisedShowTime, list.PhotoText(row, kColName).c_str(),
                                    list.ShowSeconds(row)));
    }

    // Runs after the narrations are set, since the sync spreads the music over the photos that
    // have none.
    if (o.syncToMusic) {
        std::string message;
        PrintMessage(list.AutoSyncWithMusic(&message) ? message : GetText(text::kNotSynced));
    }

    // Photos that cannot be decoded still make a slide (a black one): say so
    // before the long work starts.
    for (size_t i = 0; i < list.PhotoCount(); ++i) {
        // Every photo is decoded once up front only to warn; a failure does not stop the save or
        // the build.
        RgbImage image;
        if (!ReadImageFile(list.PhotoText(i, kColPath), image))
            PrintMessage(FormatText(text::kPhotoUnreadable, list.PhotoText(i, kColPath)));
    }

    // The project is saved before the build, so it is written even when the build later fails.
    if (!o.saveProject.empty()) {
        CProjectProblem problem;
        if (!CSlideShowProject::Save(o.saveProject, list, problem)) {
            PrintMessage(ProjectProblemText(problem));
            return kFailure;
        }
        PrintMessage(FormatText(text::kProjectSaved, o.saveProject));
    }
    PrintMessage(FormatText(text::kSlideShowSummary, static_cast<int>(list.PhotoCount()),
                            FormatDuration(list.TotalSeconds()).c_str()));
    // With only --save-project given, the command ends here with status 0.
    if (o.output.empty()) return 0;

    CCliProgress progress;
    CCliBuildUser user(o.dvd);
    CSlideShowBuild build(MakeDvdParams(o.dvd), user, &progress);
    // The show's name in the menu: as given, else the project's or the first photo's file name.
    build.SetMenuName(!o.titleName.empty()       ? o.titleName
                      : !o.project.empty()       ? fs::path(o.project).stem().string()
                                                 : fs::path(o.photos.front()).stem().string());
    // The show becomes the title set numbered startTitle.
    const bool ok = build.Run(list, o.output, o.dvd.startTitle);
    // Finish is called whatever Run returned, before the warnings and the result are printed.
    progress.Finish();
    if (build.MultiplexerWarnings() > 0)
        PrintMessage(FormatText(text::kDvdMuxWarnings, std::to_string(build.MultiplexerWarnings())));
    if (!ok) return kFailure;
    PrintMessage(GetText(text::kReadyToBurnCaption));
    return 0;
}

}  // namespace

void AddSlideShowCommand(CLI::App& app, int& exitCode) {
    // The options live in a shared_ptr held by the callback, so the storage CLI11 writes into
    // outlives this function.
    auto o = std::make_shared<SlideShowOptions>();
    auto* cmd = app.add_subcommand("slideshow", "Make a DVD-Video title from a photo slide show");
    cmd->footer(
        "The show comes from a project (SHOW.qxs) or from --photos and --music, or both: the\n"
        "project's slides first, then the photos given. Each slide shows its photo for --show\n"
        "seconds, then a --transition-time transition into the next one; the last one fades to\n"
        "black. Music plays back to back from the start; a narration plays with its slide and\n"
        "pauses the music meanwhile (--narration 2=voice.wav or --narration photo.jpg=voice.wav).\n"
        "--sync-to-music sets the show times so that the show lasts as long as the music.\n"
        "Photos that cannot be read still get their (black) slide.");
    cmd->add_option("project", o->project, "A slide-show project (.qxs)");
    cmd->add_option("-o,--output", o->output, "The DVD folder: receives VIDEO_TS and AUDIO_TS");
    cmd->add_option("--photos", o->photos, "Photo files (JPEG, PNG, BMP, TIFF, GIF), in show order");
    cmd->add_option("--music", o->music, "Background music files, played in order");
    cmd->add_option("--show", o->showSeconds, "Showing time of each photo given, in seconds")
        ->check(CLI::Range(0, kMaxPhaseSeconds))->capture_default_str();
    cmd->add_option("--transition-time", o->transitionSeconds, "Transition time of each photo given, in seconds")
        ->check(CLI::Range(0, kMaxPhaseSeconds))->capture_default_str();
    cmd->add_option("--transition", o->transition, "Transition of each photo given (Auto cycles through them)")
        ->check(CLI::IsMember(EffectNames(TransitionChoices()), CLI::ignore_case))->capture_default_str();
    cmd->add_option("--motion", o->motion, "Pan/zoom motion of each photo given (Auto cycles; None keeps it still)")
        ->check(CLI::IsMember(EffectNames(PanZoomChoices()), CLI::ignore_case))->capture_default_str();
    cmd->add_option("--narration", o->narrations, "Narration of a photo: PHOTO=WAV (PHOTO: its path as given, or its number)");
    cmd->add_flag("--sync-to-music", o->syncToMusic, "Spread the music's length over the photos without narration");
    cmd->add_option("--save-project", o->saveProject, "Save the show as a project (.qxs)");
    AddDvdOptions(*cmd, o->dvd, "Title-set number of the show; earlier ones stay");
    cmd->add_option("--title-name", o->titleName,
                    "The show's name in the menu (default: the project's file name, else the first photo's)");
    // The callback runs once parsing is done and stores RunSlideShow's status in the caller's
    // exitCode.
    cmd->callback([o, &exitCode] { exitCode = RunSlideShow(*o); });
}

}  // namespace lumivale::cli
