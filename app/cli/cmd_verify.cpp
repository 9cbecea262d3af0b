// `lumivale verify FOLDER|IMAGE.iso|DEVICE [--json]`: checks a DVD-Video
// folder or disc image before it is burned, or a recorded disc in a recorder
// (read back through READ(10)), and prints one line per fault (file, place,
// what is wrong, what a player does with it) and a summary. Exit status 0
// when nothing is wrong, 1 when something is, 3 when the input cannot be
// read as a DVD at all (2 stays the usage error).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "authoring/burn_source.h"
#include "core/ui_text.h"
#include "recorder/burner.h"
#include "recorder/recorded_disc.h"
#include "verify/dvd_verifier.h"

namespace lumivale::cli {

namespace {

// Exit statuses besides 0 for a clean result; 2 is left to usage errors.
constexpr int kFindings = 1;
constexpr int kUnreadable = 3;

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

const char* StatusName(EVerifyStatus s) {
    switch (s) {
        case EVerifyStatus::kClean: return "clean";
        case EVerifyStatus::kFindings: return "findings";
        case EVerifyStatus::kUnreadable: return "unreadable";
    }
    // Reached only for a value outside the three named statuses.
    return "?";
}

void PrintJson(const VerifyReport& r) {
    // The document is built as one string and written by a single fputs; a recorded disc reports
    // kind "image", since VerifyRecordedDisc sets image.
    std::string out = "{\"input\": " + Json(r.input) + ", \"kind\": " + Json(r.image ? "image" : "folder") +
                      ", \"status\": " + Json(StatusName(r.status));
    // The reason key appears only for unreadable reports.
    if (r.status == EVerifyStatus::kUnreadable) out += ", \"reason\": " + Json(r.unreadableReason);
    out += ", \"findings\": [";
    for (size_t i = 0; i < r.findings.size(); ++i) {
        const VerifyFinding& f = r.findings[i];
        // Each finding starts its own line; the array closes on a new line only when it holds
        // findings, so an empty one prints "[]".
        out += i ? ",\n  {" : "\n  {";
        out += "\"check\": " + Json(VerifyCheckName(f.check)) + ", \"file\": " + Json(f.file);
        // The place decides which key, if any, carries f.at: a sector number, a byte offset, or
        // neither.
        if (f.place == EVerifyPlace::kSector) out += ", \"sector\": " + std::to_string(f.at);
        if (f.place == EVerifyPlace::kByte) out += ", \"byte\": " + std::to_string(f.at);
        out += ", \"problem\": " + Json(f.problem) + ", \"player\": " + Json(f.effect) + "}";
    }
    out += r.findings.empty() ? "]" : "\n]";
    out += ", \"count\": " + std::to_string(r.findings.size()) + ", \"vob_bytes_read\": " + std::to_string(r.bytesRead) +
           "}\n";
    std::fputs(out.c_str(), stdout);
}

void PrintLines(const VerifyReport& r) {
    for (const VerifyFinding& f : r.findings) std::printf("%s\n", FindingLine(f).c_str());
    if (r.status == EVerifyStatus::kClean)
        std::printf("%s\n", FormatText(text::kVerifyClean, r.input).c_str());
    else
        std::printf("%s\n", FormatText(text::kVerifyProblems, r.input.c_str(), int(r.findings.size())).c_str());
}

// A recorder's device ("/dev/sr0", "/dev/sg1") or a simulated one.
bool IsDiscDevice(const std::string& input) {
    // Decided by prefix alone; every other input goes to VerifyPath as a folder or image file.
    return input.rfind("/dev/", 0) == 0 || input.rfind("simulate:", 0) == 0;
}

// The disc in the recorder, read back as an image is read.
VerifyReport VerifyRecordedDisc(const std::string& device) {
    // Every failure before the verifier runs returns this report, with only the reason filled in.
    VerifyReport unreadable;
    unreadable.input = device;
    unreadable.image = true;
    unreadable.status = EVerifyStatus::kUnreadable;
    std::string error;
    std::unique_ptr<CScsiTransport> transport = OpenRecorderTransport(device, error);
    if (!transport) {
        unreadable.unreadableReason = error;
        return unreadable;
    }
    CBurner burner(std::move(transport));
    // Only the first recorder found through the opened transport is used.
    if (burner.ScanRecorders() == 0 || !burner.SelectRecorder(0)) {
        unreadable.unreadableReason = FormatText(text::kNoSuchRecorder, device.c_str());
        return unreadable;
    }
    burner.PrepareDrive();
    uint32_t sectors = 0;
    // A failed capacity read and an empty disc of 0 sectors both count as unreadable.
    if (burner.Driver()->ReadCapacity(sectors) != 0 || sectors == 0) {
        unreadable.unreadableReason = GetText(text::kCannotReadCapacity);
        return unreadable;
    }
    CRecordedDisc disc(*burner.Driver(), sectors);
    // CRecordedDisc serves the drive's sectors so that VerifyImage reads the disc as it reads an
    // image file.
    return CDvdVerifier().VerifyImage(disc, device);
}

int RunVerify(const std::string& input, bool json) {
    const VerifyReport report = IsDiscDevice(input) ? VerifyRecordedDisc(input) : CDvdVerifier().VerifyPath(input);
    // The unreadable message goes through PrintMessage even with --json, and the JSON document
    // still follows, so a script gets the reason in it.
    if (report.status == EVerifyStatus::kUnreadable) {
        PrintMessage(FormatText(text::kVerifyUnreadable, input.c_str(), report.unreadableReason.c_str()));
        if (json) PrintJson(report);
        return kUnreadable;
    }
    if (json) PrintJson(report);
    else PrintLines(report);
    // Output is flushed before the status is handed back.
    std::fflush(stdout);
    return report.status == EVerifyStatus::kClean ? 0 : kFindings;
}

}  // namespace

void AddVerifyCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "verify", "Check a DVD Video folder or disc image before burning: whether it will play, and where it "
                  "breaks if not (exit status 0 clean, 1 problems found, 3 unreadable)");
    // Held in shared_ptrs captured by the callback, so CLI11's targets outlive this function.
    auto input = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("INPUT", *input,
                    "The DVD folder, its VIDEO_TS folder, a disc image (.iso), or a recorder holding a recorded "
                    "disc (/dev/sr0, or simulate:MEDIUM,nonblank:FILE)")
        ->required();
    cmd->add_flag("--json", *json, "Print the findings as one JSON document");
    cmd->callback([&exitCode, input, json] { exitCode = RunVerify(*input, *json); });
}

}  // namespace lumivale::cli
