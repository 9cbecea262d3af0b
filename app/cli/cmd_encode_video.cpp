// `lumivale encode-video`: a YUV4MPEG2 file to a DVD-ready MPEG-2 video
// elementary stream, with the encoder the DVD builds use.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "core/dvd_params.h"
#include "core/ui_text.h"
#include "mpeg2enc/encoder.h"
#include "mpeg2enc/quant_tables.h"
#include "mpeg2enc/y4m_reader.h"
#include "platform/cpu_features.h"
#include "core/regular_file.h"

namespace lumivale::cli {

namespace {

struct EncodeOptions {
    std::string input;
    std::string output;
    double bitRate = -1;  // -1: the build record's default
    int gop = 0;  // 0: the TV standard's longest DVD group (15 PAL, 18 NTSC)
    int bFrames = -1;  // -1: the build record's (2), or the settings file's
    std::string intraMatrix;
    std::string interMatrix;
    std::string tv = "ntsc";
    std::string aspect = "16:9";
    int threads = 0;  // 0: the machine's cores, at most 2
    std::string settings;  // a settings file whose section "QXMPG" configures the encoder
};

int RunEncode(const EncodeOptions& opts) {
    // A copy, so that the output name can be filled in from the settings file.
    EncodeOptions o = opts;
    CDVDParams params;
    // The tv string was lowercased in the callback; "pal" and 16:9 each map to 1, and anything
    // else to 0.
    SetTvFormat(params, 0, o.aspect == "16:9" ? 1 : 0, o.tv == "pal" ? 1 : 0);
    // A negative value keeps the rate SetTvFormat left in params; 0 is within the --bitrate range
    // and is applied.
    if (o.bitRate >= 0) params.videoBitRate = o.bitRate;
    if (!o.intraMatrix.empty()) params.intraMatrix = o.intraMatrix;
    if (!o.interMatrix.empty()) params.interMatrix = o.interMatrix;
    params.caption = std::filesystem::path(o.input).filename().string();
    Matrix check;
    // Both matrices, default or given, are test-parsed before any file is opened; a bad one exits
    // with 2, like a missing -o.
    for (const std::string* m : {&params.intraMatrix, &params.interMatrix})
        if (!ParseMatrixText(*m, kDefaultIntraMatrix, check)) {
            PrintMessage(FormatText(text::kBadMatrixText, *m));
            return 2;
        }

    CY4mReader reader;
    switch (reader.Open(o.input)) {
        case CY4mReader::OpenResult::kUnreadable:
            PrintMessage(FormatText(text::kVideoFileUnreadable, o.input));
            return 1;
        case CY4mReader::OpenResult::kNotY4m420:
            PrintMessage(FormatText(text::kNotY4m420, o.input));
            return 1;
        case CY4mReader::OpenResult::kOk: break;
    }

    CEncoder encoder;
    if (!o.settings.empty()) {
        // The settings file configures everything the coding options would,
        // and names the output when -o does not.
        if (!IsRegularFileUpTo(o.settings, uint64_t(1) << 20) || !encoder.InitFromSettings(o.settings)) {
            PrintMessage(FormatText(text::kCannotOpenSlideShowFile, o.settings));
            return 1;
        }
        if (o.output.empty()) o.output = encoder.OutputVideoFileName();
    } else {
        if (o.output.empty()) {
            PrintMessage("encode-video: give the output file (-o) or a settings file (--settings)");
            return 2;
        }
        if (!encoder.InitFromParams(params)) {
            PrintMessage(FormatText(text::kCannotWriteFile, o.output));
            return 1;
        }
        // --gop only applies without a settings file; --bframes below applies in both cases and
        // overrides the file.
        if (o.gop > 0) encoder.SetGopLength(o.gop);
    }
    if (o.bFrames >= 0) encoder.SetBFrames(o.bFrames);
    // A warning only: encoding goes on without a rate budget.
    if (!encoder.RateController().HasBudget()) PrintMessage(GetText(text::kNoVideoBudget));
    encoder.SetThreads(o.threads > 0 ? o.threads : DetectCpuFeatures().cpuCount);
    encoder.SetPictureSource(&reader);
    // The count from the file size is an estimate (frame headers may carry
    // parameters): it drives the progress line, never the end of the stream.
    if (reader.PictureCount() > 0)
        encoder.SetProgressTotal(int(std::min<int64_t>(reader.PictureCount(), CEncoder::kDefaultTotalFrames)));
    CCliProgress progress;
    encoder.SetProgress(&progress);
    encoder.Start();

    // Written beside the target and renamed once complete, so an existing
    // file is never replaced by a half-written one.
    const std::string partial = o.output + ".partial";
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) {
        PrintMessage(FormatText(text::kCannotWriteFile, o.output));
        return 1;
    }
    // Reads in 64 KiB chunks; a result of 0 or less ends the stream.
    std::vector<uint8_t> buf(64 * 1024);
    bool writeFailed = false;
    for (;;) {
        const int n = encoder.Read(buf.data(), int(buf.size()));
        if (n <= 0) break;
        if (std::fwrite(buf.data(), 1, size_t(n), out) != size_t(n)) {
            writeFailed = true;
            break;
        }
    }
    // A failing fclose also counts, since buffered data may only fail to reach the file when it is
    // flushed there.
    if (std::fclose(out) != 0) writeFailed = true;
    progress.Finish();
    std::error_code ec;
    if (writeFailed) {
        std::filesystem::remove(partial, ec);
        PrintMessage(FormatText(text::kCannotWriteFile, o.output));
        return 1;
    }
    // A stream cut short (cancelled, or its input ended early) never
    // replaces a file that was there: its pictures stay in the partial file.
    const bool complete = !encoder.WasCancelled() && !reader.Truncated();
    // The partial file takes the target's name when it is complete, or when there is no file to
    // keep. For example, a cancelled run with no existing OUT.m2v still renames to OUT.m2v; if one
    // exists, the run stays as OUT.m2v.partial.
    const std::string kept = complete || !std::filesystem::exists(o.output, ec) ? o.output : partial;
    if (kept != partial) std::filesystem::rename(partial, kept, ec);
    // ec carries an error from either the exists check or the rename; either one removes the
    // partial file.
    if (ec) {
        std::filesystem::remove(partial, ec);
        PrintMessage(FormatText(text::kCannotWriteFile, o.output));
        return 1;
    }
    // Cancelling exits with 1 even though the pictures coded so far are kept.
    if (encoder.WasCancelled()) {
        PrintMessage(FormatText(text::kEncodingCancelled, kept));
        return 1;
    }
    if (reader.Truncated()) {
        PrintMessage(FormatText(text::kVideoFileUnreadable, o.input));
        // The partial name is only mentioned when the stream was left under it.
        if (kept == partial) PrintMessage(FormatText(text::kEncodingCancelled, kept));
        return 1;
    }
    PrintMessage(FormatText(text::kPicturesCoded, o.output.c_str(), std::to_string(encoder.FramesCoded()).c_str()));
    return 0;
}

}  // namespace

void AddEncodeVideoCommand(CLI::App& app, int& exitCode) {
    auto opts = std::make_shared<EncodeOptions>();
    auto* cmd = app.add_subcommand(
        "encode-video",
        "Encode a YUV4MPEG2 4:2:0 file into a DVD-ready MPEG-2 video elementary stream. Pictures are "
        "fitted to the DVD picture size and coded one for one at the TV standard's frame rate.");
    cmd->add_option("input", opts->input, "YUV4MPEG2 4:2:0 input (.y4m, - for standard input)")->required();
    cmd->add_option("-o,--output", opts->output,
                    "MPEG-2 video elementary stream to write (.m2v); with --settings, its OutputVideoFileName "
                    "when not given");
    cmd->add_option("--bitrate", opts->bitRate, "target video bit rate in bits per second (default 4800000)")
        ->check(CLI::Range(0.0, 15000000.0));
    cmd->add_option("--gop", opts->gop, "pictures per closed group of pictures (default 15 PAL, 18 NTSC)")
        ->check(CLI::Range(1, 255));
    cmd->add_option("--bframes", opts->bFrames,
                    "B pictures between reference pictures, 0 (I and P pictures only), 1 or 2 (default 2)")
        ->check(CLI::Range(0, 2));
    cmd->add_option("--intra-matrix", opts->intraMatrix,
                    "intra quantiser matrix: \"Default\" or 64 hexadecimal bytes in row order");
    cmd->add_option("--inter-matrix", opts->interMatrix,
                    "non-intra quantiser matrix: \"Default\" or 64 hexadecimal bytes in row order "
                    "(default: the build record's matrix)");
    cmd->add_option("--tv", opts->tv, "TV standard: ntsc (720x480, 29.97) or pal (720x576, 25)")
        ->check(CLI::IsMember({"ntsc", "pal"}, CLI::ignore_case));
    cmd->add_option("--aspect", opts->aspect, "display aspect ratio: 16:9 or 4:3 (default 16:9)")
        ->check(CLI::IsMember({"16:9", "4:3"}));
    cmd->add_option("--settings", opts->settings,
                    "a settings file whose section [QXMPG] configures the encoder (OutputWidth, OutputHeight, "
                    "AspectRatio, VideoFormat, FrameRate, MaxKeyframeInterval, BFrames, TargetBitRate, "
                    "IntraQuantMatrix, InterQuantMatrix, OutputVideoFileName) in place of the coding options")
        ->check(CLI::ExistingFile);
    cmd->add_option("--threads", opts->threads,
                    "coding threads, 1 or 2 (default: the machine's cores, at most 2; the stream is the same)")
        ->check(CLI::Range(1, 2));
    cmd->callback([opts, &exitCode] {
        // RunEncode compares tv with "pal" exactly, so the mixed case that the check allowed is
        // normalised here.
        for (auto& c : opts->tv) c = char(std::tolower(static_cast<unsigned char>(c)));
        exitCode = RunEncode(*opts);
    });
}

}  // namespace lumivale::cli
