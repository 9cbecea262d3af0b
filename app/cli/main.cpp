// lumivale: the command-line front end.

#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "app/cli/dvd_options.h"
#include "app/shell/lumi_app.h"

namespace {
// Exit status for a bad or missing command line.
constexpr int kUsageError = 2;
}

int main(int argc, char** argv) {
    CLI::App app{"Lumivale: video files, photos and camcorder footage to DVD-Video discs."};
    app.name("lumivale");
    app.set_version_flag("--version", std::string("lumivale ") + LUMIVALE_VERSION);
    // A subcommand, or only --language to choose the language.
    app.require_subcommand(0, 1);
    // Options a subcommand does not know are not passed up to the main app.
    app.fallthrough(false);

    int exitCode = 0;
    // Owns the language that the language commands change and that the sound-language default
    // reads. The lambda below captures it by reference, which holds because it lives until main
    // returns.
    lumivale::CLumiApp shell;
    using namespace lumivale::cli;
    AddVideoCommand(app, exitCode);
    AddSlideShowCommand(app, exitCode);
    AddIsoCommand(app, exitCode);
    AddFixTocCommand(app, exitCode);
    AddProbeCommand(app, exitCode);
    AddEncodeVideoCommand(app, exitCode);
    AddEncodeAudioCommand(app, exitCode);
    AddDrivesCommand(app, exitCode);
    AddBurnCommand(app, exitCode);
    AddVerifyCommand(app, exitCode);
    AddCaptureCommands(app, exitCode);
    AddLanguageCommands(app, shell.Language());
    SetProgramLanguage([&shell] { return shell.Language().Code(); });

    // With no arguments at all, the help goes to stderr and the program returns before the shell
    // is started.
    if (argc <= 1) {
        std::fputs(app.help().c_str(), stderr);
        return kUsageError;
    }

    // Subcommand callbacks run inside app.parse, so the shell and the interrupt handler have to be
    // ready before parsing.
    shell.Start();
    InstallInterruptHandler();
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // app.exit returns 0 for these.
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kUsageError;
    }
    // A run with only --language is accepted. A run with neither a subcommand nor --language gets
    // the help and the usage error.
    if (app.get_subcommands().empty() && app.count("--language") == 0) {
        std::fputs(app.help().c_str(), stderr);
        return kUsageError;
    }
    // Set by whichever subcommand callback ran; it stays 0 if only --language was given.
    return exitCode;
}
