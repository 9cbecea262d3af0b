// `lumivale probe FILE`: what a source holds, as the build will see it:
// length, audio kind, picture size, frame rate, interlacing and field order.

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "authoring/messages.h"
#include "core/ui_text.h"
#include "media/media_decoder.h"

namespace lumivale::cli {

namespace {

std::string LengthText(double seconds) {
    if (seconds < 0) return "unknown";
    char text[64];
    int whole = static_cast<int>(seconds);
    std::snprintf(text, sizeof text, "%d:%02d:%02d (%.2f s)", whole / 3600, whole / 60 % 60, whole % 60, seconds);
    return text;
}

// A DVD folder (or the disc folder holding VIDEO_TS) stands for its
// VIDEO_TS.IFO, which resolves to the largest title set.
std::string SourceFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return path;
    for (const char* inner : {"VIDEO_TS.IFO", "video_ts.ifo", "VIDEO_TS/VIDEO_TS.IFO", "video_ts/video_ts.ifo"}) {
        fs::path candidate = fs::path(path) / inner;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return path;
}

// The sound as the source holds it: its coding ("PCM" for any sample
// layout, else FFmpeg's name in capitals), rate and channels, and what the
// build makes of more than two channels.
std::string AudioText(const CMediaDecoder& source) {
    if (!source.HasAudio()) return GetText(text::kProbeNoAudio);
    const SourceFacts& facts = source.Facts();
    std::string coding = facts.audioCodec.rfind("pcm_", 0) == 0 || facts.audioCodec.empty() ? "PCM" : facts.audioCodec;
    for (char& c : coding) c = char(std::toupper(static_cast<unsigned char>(c)));
    const int channels = facts.sourceChannels > 0 ? facts.sourceChannels : source.AudioChannels();
    char detail[64];
    std::snprintf(detail, sizeof detail, " (%d Hz, %d channel%s)", source.AudioRate(), channels,
                  channels == 1 ? "" : "s");
    coding += detail;
    if (!source.AudioIsAc3() && source.AudioChannels() < channels)
        coding += ", " + FormatText(text::kProbeMixedDown, source.AudioChannels());
    return coding;
}

int ProbeFile(const std::string& given) {
    std::string path = SourceFile(given);
    CMediaDecoder source;
    if (!source.Open(path, true)) {
        char line[1024];
        std::snprintf(line, sizeof line, GetText(text::kProbeCannotOpen).c_str(), path.c_str(),
                      MediaProblemText(source.Problem()).c_str());
        PrintMessage(line);
        return 1;
    }
    char line[512];
    std::printf("%s\n", given.c_str());
    std::snprintf(line, sizeof line, GetText(text::kProbeLength).c_str(), LengthText(source.DurationSeconds()).c_str());
    std::printf("%s\n", line);
    std::snprintf(line, sizeof line, GetText(text::kProbeAudio).c_str(), AudioText(source).c_str());
    std::printf("%s\n", line);
    if (source.HasVideo() && source.IsStill()) {
        std::snprintf(line, sizeof line, GetText(text::kProbeStill).c_str(), source.SourceWidth(),
                      source.SourceHeight());
        std::printf("%s\n", line);
    } else if (source.HasVideo()) {
        std::string scan = !source.Interlaced()     ? GetText(text::kProbeProgressive)
                           : source.TopFieldFirst() ? GetText(text::kProbeTopFirst)
                                                    : GetText(text::kProbeBottomFirst);
        std::snprintf(line, sizeof line, GetText(text::kProbePicture).c_str(), source.SourceWidth(),
                      source.SourceHeight(), source.SourceFrameRate(), scan.c_str());
        std::printf("%s\n", line);
    }
    return 0;
}

}  // namespace

void AddProbeCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("probe", "Show a source's length, audio kind, picture size, rate and scan");
    auto files = std::make_shared<std::vector<std::string>>();
    cmd->add_option("FILE", *files, "Video, audio or picture file, VOB or IFO, or a DVD folder")
        ->required()
        ->check(CLI::ExistingPath);
    cmd->callback([&exitCode, files] {
        int status = 0;
        for (const std::string& path : *files)
            if (ProbeFile(path) != 0) status = 1;
        exitCode = status;
    });
}

}  // namespace lumivale::cli
