// `lumivale drives [--device DEV]`: the DVD recorders of this machine, one
// per line as "DEVICE<TAB>VENDOR PRODUCT REVISION".

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "core/ui_text.h"
#include "platform/sg_io_transport.h"
#include "recorder/burner.h"
#include "recorder/simulated_recorder.h"

namespace lumivale::cli {

namespace {

// A bad simulate spec is the only failure; finding no recorder still exits with 0 after the
// message.
int RunDrives(const std::string& device) {
    std::unique_ptr<CScsiTransport> transport;
    // Points into the transport before ownership moves into the burner, so its open errors can be
    // read after the scan; it stays valid while the burner lives.
    const CSgIoTransport* sg = nullptr;
    if (CSimulatedRecorder::IsDeviceSpec(device)) {
        std::string error;
        transport = CSimulatedRecorder::FromDeviceSpec(device, error);
        if (!transport) {
            PrintMessage(error);
            return 1;
        }
    } else {
        auto t = std::make_unique<CSgIoTransport>(device);
        sg = t.get();
        transport = std::move(t);
    }
    CBurner burner(std::move(transport));
    const int count = burner.ScanRecorders();
    // Open errors are printed whether or not a recorder was found.
    if (sg)
        for (const auto& e : sg->OpenErrors()) PrintMessage(e);
    if (count == 0) {
        PrintMessage(GetText(text::kNoRecorder));
        return 0;
    }
    for (int i = 0; i < count; ++i)
        std::printf("%s\t%s\n", burner.Recorder(i).devicePath.c_str(), burner.Recorder(i).name.c_str());
    return 0;
}

}  // namespace

void AddDrivesCommand(CLI::App& app, int& exitCode) {
    // Held by the callback's capture, so CLI11 still has the string to fill when it parses.
    auto device = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand("drives", "List the DVD recorders (DVD+-R/RW drives) of this machine");
    cmd->add_option("--device", *device,
                    "Look only at this device (/dev/srN, /dev/sgN or simulate:MEDIUM:FILE)");
    cmd->callback([device, &exitCode] { exitCode = RunDrives(*device); });
}

}  // namespace lumivale::cli
