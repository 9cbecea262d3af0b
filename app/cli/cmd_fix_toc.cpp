// `lumivale fix-toc FOLDER` ("&Fix DVD Video Table of Contents"): rewrites
// VIDEO_TS.IFO and every backup (.BUP) of a folder of existing title sets.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "core/ui_text.h"
#include "dvdvideo/dvd_ifo.h"

namespace lumivale::cli {

namespace {

// The folder holding the title sets: FOLDER itself, or FOLDER/VIDEO_TS when
// the user named the disc's root folder.
std::string TitleSetFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(fs::path(folder) / "VTS_01_0.IFO", ec)) return folder;
    if (fs::is_directory(fs::path(folder) / "VIDEO_TS", ec)) return (fs::path(folder) / "VIDEO_TS").string();
    return folder;
}

int RunFixToc(const std::string& folder, bool dropDamaged) {
    CDVDIFO vmg;
    vmg.SetDropDamaged(dropDamaged);
    if (!vmg.WriteVideoManager(TitleSetFolder(folder))) {
        PrintMessage(vmg.ErrorText());
        return 1;
    }
    PrintMessage(FormatText(text::kDvdFixTocDone, std::to_string(vmg.TitleSetCount())));
    return 0;
}

}  // namespace

void AddFixTocCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("fix-toc", "Fix DVD Video Table of Contents: rewrite VIDEO_TS.IFO and the "
                                              "backup files of a folder of existing title sets");
    auto folder = std::make_shared<std::string>();
    auto dropDamaged = std::make_shared<bool>(false);
    cmd->add_option("FOLDER", *folder, "the VIDEO_TS folder (or the folder holding it)")->required();
    cmd->add_flag("--drop-damaged", *dropDamaged,
                  "List only the title sets before a damaged one (they are left out otherwise: nothing is written)");
    cmd->callback([&exitCode, folder, dropDamaged] { exitCode = RunFixToc(*folder, *dropDamaged); });
}

}  // namespace lumivale::cli
