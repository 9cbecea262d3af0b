// `lumivale burn SOURCE [--device DEV] [--speed S] [--copies N] [--test]
// [--verify] [--label TEXT]`: records a DVD Video folder (through the disc image
// builder, sector by sector, without an image file) or an .iso image on a
// DVD recorder, copy after copy, and ejects each disc. Between copies it
// waits for the next blank disc: on a terminal for Enter (q stops), without
// one by watching the drive for up to `--wait` seconds. With `--verify` each
// disc is read back and held against the image before it is ejected.
// `--device simulate:MEDIUM:FILE` records on the simulated recorder into FILE.

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <memory>
#include <string>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "app/cli/terminal_disc_wait.h"
#include "authoring/burn_source.h"
#include "core/ui_text.h"
#include "platform/sg_io_transport.h"
#include "recorder/burner.h"

namespace lumivale::cli {

namespace {

struct BurnOptions {
    std::string source;
    std::string device;
    std::string speed = "max";
    int copies = 1;
    int waitSeconds = 600;  // for the next disc, without a terminal
    bool test = false;
    bool verify = false;
    std::string label;  // empty: the default label
    bool labelGiven = false;
};

// Messages go to stderr, on a line of their own below the progress line.
class CCliMessages : public CRecorderMessages {
public:
    explicit CCliMessages(CCliProgress& progress) : progress_(progress) {}
    void Show(EMessageBox, const std::string& text) override {
        progress_.Finish();
        std::string t = text;
        while (!t.empty() && t.back() == '\n') t.pop_back();
        PrintMessage(t);
    }

private:
    CCliProgress& progress_;
};

// "1234 MB, 26.9% of a 4.7G DVD Disc" for a source of `blocks`.
int RunBurn(const BurnOptions& o) {
    const CSpeedChoice* speed = FindSpeedChoice(o.speed);
    if (!speed) {
        PrintMessage("unknown speed \"" + o.speed + "\" (max, 1x, 2x, 2.4x, 4x, 8x)");
        return 2;
    }

    // The source: a folder through the image builder, or an image file.
    CBurnSource burnSource;
    std::string message;
    if (!burnSource.Open(o.source, o.labelGiven ? &o.label : nullptr, message)) {
        PrintMessage(message);
        return 1;
    }
    PrintMessage(burnSource.Description());
    CSectorSource* source = &burnSource.Sectors();
    PrintMessage(BurnSizeText(source->SectorCount()));
    if (!SourceFitsDisc(source->SectorCount())) {
        PrintMessage(GetText(text::kSourceTooBig));
        return 1;
    }

    // The recorder.
    std::string error;
    const CSgIoTransport* sg = nullptr;
    std::unique_ptr<CScsiTransport> transport = OpenRecorderTransport(o.device, error, &sg);
    if (!transport) {
        PrintMessage(error);
        return 1;
    }
    CCliProgress progress;
    CCliMessages messages(progress);
    CBurner burner(std::move(transport), &messages);
    if (burner.ScanRecorders() == 0) {
        if (sg)
            for (const auto& e : sg->OpenErrors()) PrintMessage(e);
        PrintMessage(o.device.empty() ? GetText(text::kNoRecorder)
                                      : FormatText(text::kNoSuchRecorder, o.device.c_str()));
        return 1;
    }
    PrintMessage(burner.Recorder(0).name + " (" + burner.Recorder(0).devicePath + "), " +
                 GetText(speed->textId));
    if (o.test)
        PrintMessage(GetText(text::kTestWriteCaption) + ": " + GetText(text::kTestWriteText1) +
                     GetText(text::kTestWriteText2));

    CBurnSettings settings;
    settings.kBps = speed->kBps;
    settings.copies = o.copies;
    settings.testWrite = o.test;
    settings.verify = o.verify;
    CBurnJob job(burner, *source, messages, &progress);
    // Between copies: on a terminal the user says when the next disc is in;
    // otherwise the drive is watched until one is.
    CTerminalDiscWait terminalWait;
    bool timedOut = false;
    CDrivePollWait driveWait(
        o.waitSeconds, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
        [&] {
            timedOut = true;
            progress.Finish();
            PrintMessage(FormatText(text::kNextDiscTimeout, o.waitSeconds));
        });
    if (::isatty(STDIN_FILENO)) {
        job.SetNextDiscWait(&terminalWait);
    } else {
        job.SetNextDiscWait(&driveWait);
        if (o.copies > 1) PrintMessage(FormatText(text::kNextDiscPolling, o.waitSeconds));
    }
    const int ok = job.Run(0, settings);
    progress.Finish();
    // Stopping on purpose after good copies is no failure; a disc that never
    // came, or a failed disc, is.
    if (job.StoppedEarly() && !timedOut) {
        for (EDiscResult r : job.Results())
            if (r != EDiscResult::kRecorded) return 1;
        return 0;
    }
    return ok ? 0 : 1;
}

}  // namespace

void AddBurnCommand(CLI::App& app, int& exitCode) {
    auto opts = std::make_shared<BurnOptions>();
    auto* cmd = app.add_subcommand("burn", "Record a DVD Video folder or a disc image (.iso) on a DVD+-R/RW disc");
    cmd->add_option("SOURCE", opts->source, "The VIDEO_TS folder (or the folder holding it), or an .iso image")
        ->required();
    cmd->add_option("--device", opts->device,
                    "The recorder: /dev/srN or /dev/sgN (default: the first one found), or "
                    "simulate:MEDIUM:FILE (MEDIUM dvd-r, dvd-rw, dvd+r, dvd+rw) for a dry run into FILE");
    cmd->add_option("--speed", opts->speed, "Write speed: max, 1x, 2x, 2.4x, 4x or 8x")
        ->check(CLI::IsMember({"max", "1x", "2x", "2.4x", "4x", "8x"}))
        ->capture_default_str();
    cmd->add_option("--copies", opts->copies, "Number of discs to record (1-99)")
        ->check(CLI::Range(1, 99))
        ->capture_default_str();
    cmd->add_option("--wait", opts->waitSeconds,
                    "Without a terminal: seconds to wait for the next blank disc between copies")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    cmd->add_flag("--test", opts->test,
                  "Test write: DVD-R/RW discs are not written (DVD+R/RW discs have no test mode and are written)");
    cmd->add_flag("--verify", opts->verify,
                  "Read each disc back after recording and compare it with the image, sector by sector");
    cmd->add_option_function<std::string>(
        "--label",
        [opts](const std::string& v) {
            opts->label = v;
            opts->labelGiven = true;
        },
        "Disc label of a folder source (default \"My Movie\")");
    cmd->callback([opts, &exitCode] { exitCode = RunBurn(*opts); });
}

}  // namespace lumivale::cli
