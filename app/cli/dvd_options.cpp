/*
 * Registers the DVD authoring options on a subcommand, checks their values as the command line is
 * read, and answers a build's questions from that command line. AddDvdOptions binds every option
 * straight into a caller's DvdOptions, so that record must outlive the command's parse. The
 * program's language comes from a callback kept in one function-local static: SetProgramLanguage
 * stores it, and a parse-complete callback on each command reads it. CCliBuildUser never prompts;
 * it answers from the --yes and --remove-earlier-first flags and prints to the message stream.
 */
#include "app/cli/dvd_options.h"

#include <CLI/CLI.hpp>

#include "app/cli/cli_progress.h"
#include "core/ui_text.h"

namespace lumivale::cli {

namespace {

// The callback stays empty until SetProgramLanguage is called; the parse-complete callback tests
// it before calling.
std::function<std::string()>& ProgramLanguage() {
    static std::function<std::string()> code;
    return code;
}

}  // namespace

void SetProgramLanguage(std::function<std::string()> code) { ProgramLanguage() = std::move(code); }

void AddDvdOptions(CLI::App& cmd, DvdOptions& o, const std::string& startTitleHelp) {
    cmd.add_option("--tv", o.tv, "TV standard")->check(CLI::IsMember({"ntsc", "pal"}))->capture_default_str();
    cmd.add_option("--resolution", o.resolution, "Picture size: high 720, medium 352 wide, low 352 half height")
        ->check(CLI::IsMember({"high", "medium", "low"}))->capture_default_str();
    cmd.add_option("--aspect", o.aspect, "Aspect ratio")->check(CLI::IsMember({"16:9", "4:3"}))->capture_default_str();
    cmd.add_option("--disc-size", o.discSize,
                   "Disc to fill: 4.7G, 1.47G, 650M, a byte count (4700000000, 4.7e9) or a size in K, M or G")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // A false result with a positive byte count means the text was read as a size, so
                // it is reported as too small, with kMinDiscBytes shown in millions of bytes. Any
                // other failure is reported as unreadable.
                int64_t bytes = 0;
                if (ParseDiscSize(text, bytes)) return {};
                if (bytes > 0) return FormatText(text::kDiscTooSmall, text.c_str(), double(kMinDiscBytes) / 1e6);
                return FormatText(text::kDiscSizeUnreadable, text.c_str());
            },
            "SIZE"))
        ->capture_default_str();
    cmd.add_option("--audio", o.audio, "Sound of sources without AC-3: mp2 (MPEG-1 Layer II) or lpcm")
        ->check(CLI::IsMember({"mp2", "lpcm"}))->capture_default_str();
    cmd.add_option("--audio-delay", o.audioDelayMs, "Audio sync correction in milliseconds")->capture_default_str();
    cmd.add_option("--video-delay", o.videoDelayMs, "Video sync correction in milliseconds")->capture_default_str();
    cmd.add_option("--audio-language", o.audioLanguage,
                   "Language of the sound where the source names none (ISO 639: en, de, ger, ...; "
                   "default: the program's language)");
    // Runs after the whole command line has been read, so the language is looked up only then. The
    // reference to `o` must stay valid until that point.
    cmd.parse_complete_callback([&o] {
        if (o.audioLanguage.empty() && ProgramLanguage()) o.audioLanguage = ProgramLanguage()();
    });
    cmd.add_option("--subtitle-language", o.subtitleLanguage,
                   "Language of the subtitles where the file's name (film.de.srt) names none");
    // Limited to 1 through 99.
    cmd.add_option("--start-title", o.startTitle, startTitleHelp)->check(CLI::Range(1, 99))->capture_default_str();
    cmd.add_option("--matrix", o.matrix, "Quantiser matrices: standard, or animation for cartoons")
        ->check(CLI::IsMember({"standard", "animation"}))->capture_default_str();
    cmd.add_option("--bframes", o.bFrames,
                   "B pictures between reference pictures: 0 (I and P pictures only), 1 or 2")
        ->check(CLI::Range(0, 2))->capture_default_str();
    cmd.add_flag("-y,--yes", o.yes, "Replace an existing DVD in the folder without asking");
    cmd.add_flag("--remove-earlier-first", o.removeEarlierFirst,
                 "When the disk cannot hold the new DVD beside the one it replaces, remove that one first "
                 "(a failed build then leaves no DVD)");
    cmd.add_flag("--menu", o.menu,
                 "Make a title menu: a button per title (a picture of it and its name), shown first and after "
                 "each title");
    cmd.add_flag("--chapter-menus", o.chapterMenus,
                 "With the title menu, a chapter menu per title (a button per chapter and Back), shown by the "
                 "remote's Menu key during the title");
    cmd.add_option("--menu-background", o.menuBackground, "A picture for the menu's background (with --menu)")
        ->check(CLI::ExistingFile);
}

// No prompt: without --yes the question and a hint about --yes are printed and the replacement is
// declined.
bool CCliBuildUser::AskReplace(const std::string& question) {
    if (yes_) return true;
    PrintMessage(question);
    PrintMessage("(use --yes to replace it)");
    return false;
}

// Same pattern as AskReplace, keyed on --remove-earlier-first, with the hint taken from the UI
// text.
bool CCliBuildUser::AskRemoveEarlier(const std::string& question) {
    if (removeEarlierFirst_) return true;
    PrintMessage(question);
    PrintMessage(GetText(text::kRemoveEarlierDvdHint));
    return false;
}

void CCliBuildUser::ShowMessage(const std::string& text) { PrintMessage(text); }

}  // namespace lumivale::cli
