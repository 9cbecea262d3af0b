// `lumivale probe`: not written yet.

#include <CLI/CLI.hpp>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"

namespace lumivale::cli {

void AddProbeCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("probe", "(not available in this version yet)");
    cmd->allow_extras();
    cmd->callback([&exitCode] {
        PrintMessage("lumivale probe: not available in this version yet.");
        exitCode = 1;
    });
}

}  // namespace lumivale::cli
