#include "app/cli/dvd_options.h"

#include <CLI/CLI.hpp>

#include "app/cli/cli_progress.h"

namespace lumivale::cli {

namespace {

std::string DiscSizeText(const std::string& choice) {
    if (choice == "4.7G") return "4700000000";
    if (choice == "1.47G") return "1470000000";
    if (choice == "650M") return "681984000";
    return choice;
}

}  // namespace

void AddDvdOptions(CLI::App& cmd, DvdOptions& o, const std::string& startTitleHelp) {
    cmd.add_option("--tv", o.tv, "TV standard")->check(CLI::IsMember({"ntsc", "pal"}))->capture_default_str();
    cmd.add_option("--resolution", o.resolution, "Picture size: high 720, medium 352 wide, low 352 half height")
        ->check(CLI::IsMember({"high", "medium", "low"}))->capture_default_str();
    cmd.add_option("--aspect", o.aspect, "Aspect ratio")->check(CLI::IsMember({"16:9", "4:3"}))->capture_default_str();
    cmd.add_option("--disc-size", o.discSize, "Disc to fill: 4.7G, 1.47G, 650M or a byte count")
        ->check(CLI::IsMember({"4.7G", "1.47G", "650M"}) | CLI::PositiveNumber)->capture_default_str();
    cmd.add_option("--audio", o.audio, "Sound of sources without AC-3: mp2 (MPEG-1 Layer II) or lpcm")
        ->check(CLI::IsMember({"mp2", "lpcm"}))->capture_default_str();
    cmd.add_option("--audio-delay", o.audioDelayMs, "Audio sync correction in milliseconds")->capture_default_str();
    cmd.add_option("--video-delay", o.videoDelayMs, "Video sync correction in milliseconds")->capture_default_str();
    cmd.add_option("--start-title", o.startTitle, startTitleHelp)->check(CLI::Range(1, 99))->capture_default_str();
    cmd.add_option("--matrix", o.matrix, "Quantiser matrices: standard, or animation for cartoons")
        ->check(CLI::IsMember({"standard", "animation"}))->capture_default_str();
    cmd.add_flag("-y,--yes", o.yes, "Replace an existing DVD in the folder without asking");
}

CDVDParams MakeDvdParams(const DvdOptions& o) {
    CDVDParams params;
    const int resolution = o.resolution == "high" ? 0 : o.resolution == "medium" ? 1 : 2;
    SetTvFormat(params, resolution, o.aspect == "16:9", o.tv == "pal");
    params.discSizeText = DiscSizeText(o.discSize);
    params.compressAudio = o.audio == "mp2" ? 1 : 0;
    params.audioDelay = o.audioDelayMs / 1000.0;
    params.videoDelay = o.videoDelayMs / 1000.0;
    if (o.matrix == "animation") {
        params.interMatrix = "Default";
        params.intraMatrix = "08";
        for (int i = 0; i < 63; ++i) params.intraMatrix += "20";
    }
    return params;
}

bool CCliBuildUser::AskReplace(const std::string& question) {
    if (yes_) return true;
    PrintMessage(question);
    PrintMessage("(use --yes to replace it)");
    return false;
}

void CCliBuildUser::ShowMessage(const std::string& text) { PrintMessage(text); }

}  // namespace lumivale::cli
