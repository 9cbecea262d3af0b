// `lumivale encode-audio`: not written yet.

#include <CLI/CLI.hpp>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"

namespace lumivale::cli {

void AddEncodeAudioCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("encode-audio", "(not available in this version yet)");
    cmd->allow_extras();
    cmd->callback([&exitCode] {
        PrintMessage("lumivale encode-audio: not available in this version yet.");
        exitCode = 1;
    });
}

}  // namespace lumivale::cli
