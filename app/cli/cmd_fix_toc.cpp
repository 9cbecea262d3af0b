// `lumivale fix-toc FOLDER` ("&Fix DVD Video Table of Contents"): rewrites
// VIDEO_TS.IFO and every backup (.BUP) of a folder of existing title sets.

#include <CLI/CLI.hpp>

#include <string>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "core/ui_text.h"
#include "authoring/fix_toc.h"

namespace lumivale::cli {

namespace {

// titleSets receives the number of title sets listed; on failure, the error text from
// FixTableOfContents is printed as it is.
int RunFixToc(const std::string& folder, bool dropDamaged) {
    int titleSets = 0;
    std::string error;
    if (!FixTableOfContents(folder, dropDamaged, titleSets, error)) {
        PrintMessage(error);
        return 1;
    }
    // The count goes through std::to_string because this text takes a string argument.
    PrintMessage(FormatText(text::kDvdFixTocDone, std::to_string(titleSets)));
    return 0;
}

}  // namespace

void AddFixTocCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("fix-toc", "Fix DVD Video Table of Contents: rewrite VIDEO_TS.IFO and the "
                                              "backup files of a folder of existing title sets");
    auto folder = std::make_shared<std::string>();
    // The bool and the folder string are kept alive by the callback's captures until CLI11 runs
    // it.
    auto dropDamaged = std::make_shared<bool>(false);
    cmd->add_option("FOLDER", *folder, "the VIDEO_TS folder (or the folder holding it)")->required();
    // Without this flag, a damaged title set makes FixTableOfContents fail and nothing is written.
    cmd->add_flag("--drop-damaged", *dropDamaged,
                  "List only the title sets before a damaged one (they are left out otherwise: nothing is written)");
    cmd->callback([&exitCode, folder, dropDamaged] { exitCode = RunFixToc(*folder, *dropDamaged); });
}

}  // namespace lumivale::cli
