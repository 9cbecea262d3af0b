// `lumivale iso FOLDER -o IMAGE.iso [--label TEXT] [--yes]`: writes the
// UDF/ISO 9660 bridge image of a DVD-Video folder to an image file.

#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "authoring/folder_image.h"
#include "core/ui_text.h"
#include "discimage/disc_image_writer.h"
#include "discimage/udf_disc.h"

namespace lumivale::cli {

namespace {

struct IsoOptions {
    std::string folder;
    std::string output;
    std::string label = "DVD_VIDEO";
    bool replace = false;
};

// The image is laid out from the folder first, so an unusable folder is reported before the output
// path is even checked.
int RunIso(const IsoOptions& o) {
    UDF_Disc disc;
    std::string videoTs, detail;
    switch (BuildFolderImage(o.folder, o.label, disc, videoTs, detail)) {
        case EFolderImage::kOk:
            break;
        case EFolderImage::kNotDvdFolder:
            PrintMessage(GetText(text::kIsoNotDvdFolder));
            return 1;
        case EFolderImage::kUnusable:
            PrintMessage(FormatText(text::kIsoFolderUnusable, detail));
            return 1;
    }
    // The size is shown before the overwrite check, so it is printed even when the run stops
    // there.
    PrintMessage(DataSizeText(disc.SectorCount()));

    struct stat st {};
    // Only an existing regular file blocks the run; a failed stat or a non-regular path goes on to
    // WriteDiscImage, and --yes skips the check.
    if (!o.replace && ::stat(o.output.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        PrintMessage(FormatText(text::kIsoExists, o.output));
        return 1;
    }

    SImageWriteResult r;
    {
        CCliProgress progress;
        r = WriteDiscImage(disc, o.output, progress);
        progress.Finish();
    }
    switch (r.status) {
        case EImageWrite::kDone:
            PrintMessage(GetText(text::kIsoDone));
            return 0;
        case EImageWrite::kCancelled:
            PrintMessage(GetText(text::kIsoCancelled));
            return 1;
        case EImageWrite::kCreateFailed:
            PrintMessage(GetText(text::kIsoCreateFailed) + " (" + r.detail + ")");
            return 1;
        case EImageWrite::kReadFailed:
            // The disc's own last error is preferred to the writer's detail when it is not empty.
            PrintMessage(FormatText(text::kIsoReadFailed, disc.LastError().empty() ? r.detail : disc.LastError()));
            return 1;
        case EImageWrite::kWriteFailed:
            PrintMessage(FormatText(text::kIsoWriteFailed, r.detail));
            return 1;
        case EImageWrite::kBusy:
            PrintMessage(FormatText(text::kIsoBusy, r.detail));
            return 1;
    }
    // Reached only for a status outside the cases above.
    return 1;
}

}  // namespace

void AddIsoCommand(CLI::App& app, int& exitCode) {
    auto opts = std::make_shared<IsoOptions>();
    auto* cmd = app.add_subcommand("iso", "Write a DVD disc image (.iso) of an existing DVD Video folder");
    cmd->add_option("FOLDER", opts->folder, "The VIDEO_TS folder, or the folder that holds it")->required();
    cmd->add_option("-o,--output", opts->output, "The image file to write")->required();
    // capture_default_str shows the default label, DVD_VIDEO, in the help.
    cmd->add_option("--label", opts->label, "Disc label (UDF volume name)")->capture_default_str();
    cmd->add_flag("-y,--yes", opts->replace, "Replace an existing image file");
    cmd->callback([opts, &exitCode] { exitCode = RunIso(*opts); });
}

}  // namespace lumivale::cli
