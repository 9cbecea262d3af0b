// `lumivale capture-devices`: the camcorders and video devices found.
// `lumivale capture`: one scene from a camcorder into a DVD-Video folder.
// `lumivale vcr`: the tape transport of a camcorder in VCR mode.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "app/cli/dvd_options.h"
#include "authoring/camcorder_build.h"
#include "authoring/vcr_control.h"
#include "authoring/video_job.h"
#include "core/ui_text.h"
#include "media/capture_device.h"
#include "platform/capture_inputs.h"

namespace lumivale::cli {

namespace {

constexpr int kFailure = 1;

// Filled in by CLI11 through a shared_ptr that the subcommand callback captures, so the values
// live until the callback runs.
struct CaptureOptions {
    std::string device;
    std::string audioInput;
    int seconds = 0;
    std::optional<int> footage;  // none: the DVD options' --start-title
    bool play = false;
    std::string output;
    DvdOptions dvd;
};

struct VcrOptions {
    std::string device;
    std::string command;
};

// Only these two words are sound codings; RunCapture takes anything else given to --audio as an
// ALSA input name.
bool IsAudioCoding(const std::string& value) { return value == "mp2" || value == "lpcm"; }

// The device, or false after saying why (in the camcorder window's words
// when no camcorder answers).
bool FindDevice(const std::string& name, const std::string& audio, CaptureDevice& device) {
    std::string error;
    if (FindCaptureDevice(name, audio, device, error)) return true;
    // A name starting with the file prefix or /dev/ names a specific device, so the lookup's own
    // error is shown with it; any other name (an index or GUID) gets the general no-camcorder
    // message.
    if (name.rfind(kFileDevicePrefix, 0) == 0 || name.rfind("/dev/", 0) == 0)
        PrintMessage(FormatText(text::kCaptureDeviceFailed, name.c_str(), error.c_str()));
    else
        PrintMessage(GetText(text::kDvInitFailed));
    return false;
}

// Device lines go to stdout as tab-separated fields and messages go to stderr; the result is 1
// only when no device at all is found.
int RunCaptureDevices() {
    const std::vector<CaptureDevice> devices = ListCaptureDevices();
    if (devices.empty()) {
        PrintMessage(GetText(text::kDvInitFailed));
        return kFailure;
    }
    bool v4l2 = false;
    for (const CaptureDevice& d : devices) {
        std::string line = d.name + "\t" + CaptureKindName(d.kind) + "\t" + d.label;
        if (d.kind == ECaptureKind::kDv) {
            // A transport is made here only to probe VCR control: a null transport, or a nonzero
            // Check, counts as no control.
            std::unique_ptr<CVcrTransport> transport = MakeTransport(d);
            const bool vcr = transport && CVcrControl(*transport).Check() == 0;
            line += "\t" + GetText(vcr ? text::kVcrControl : text::kNoVcrControl);
        }
        // Remembered so that the ALSA inputs are listed only when some V4L2 device could use them.
        v4l2 = v4l2 || d.kind == ECaptureKind::kV4l2;
        std::printf("%s\n", line.c_str());
    }
    // The sound inputs a video device may be given with --audio.
    if (v4l2)
        for (const CaptureInput& input : ListAlsaInputs())
            std::printf("%s\talsa\t%s\n", input.device.c_str(), input.name.c_str());
    return 0;
}

// Takes the options by value so that --audio can be moved into audioInput without changing the
// shared options.
int RunCapture(CaptureOptions o) {
    // --audio names the sound's coding (mp2, lpcm) or a V4L2 device's ALSA input.
    if (!IsAudioCoding(o.dvd.audio)) {
        // An explicit --audio-input wins, and --audio only fills it when it is empty. For example,
        // --audio hw:1 with no --audio-input gives audioInput "hw:1".
        if (o.audioInput.empty()) o.audioInput = o.dvd.audio;
        // The coding goes back to DvdChoices' default, so the DVD build never receives an input
        // name as a coding.
        o.dvd.audio = DvdChoices{}.audio;
    }
    // Without --scene, the DVD options' start title serves as the footage number.
    const int footage = o.footage.value_or(o.dvd.startTitle);
    // A footage number outside 1..49 captures nothing: said before any
    // device is opened.
    if (!FootageCapturable(footage)) {
        PrintMessage(FormatText(text::kSceneNotCaptured, footage));
        return kFailure;
    }
    CaptureDevice device;
    if (!FindDevice(o.device, o.audioInput, device)) return kFailure;
    // MakeTransport may return null; Capture then receives a null transport pointer.
    std::unique_ptr<CVcrTransport> transport = MakeTransport(device);

    CCliProgress progress;
    CCliBuildUser user(o.dvd);
    CCamcorderBuild build(MakeDvdParams(o.dvd), user, &progress);
    const bool ok = build.Capture(device, transport.get(), footage, o.seconds, o.play, o.output);
    // Ends the progress line before any message is printed.
    progress.Finish();
    // Multiplexer warnings are reported even when the capture failed.
    if (build.MultiplexerWarnings() > 0)
        PrintMessage(FormatText(text::kDvdMuxWarnings, std::to_string(build.MultiplexerWarnings())));
    if (!ok) return kFailure;
    PrintMessage(FormatText(text::kSceneCaptured, footage, build.TitleSeconds(), footage));
    // Bytes are shown as whole decimal megabytes: 1,234,567,890 bytes prints as 1234.
    PrintMessage(FormatText(text::kDiscUsedByScenes, int(build.DiscBytesUsed() / 1000000), build.DiscPercentUsed()));
    return 0;
}

// For an unknown word, mode is left untouched and the result is false; "status" is never passed
// here.
bool ParseVcrCommand(const std::string& word, ETransportMode& mode) {
    static const std::pair<const char*, ETransportMode> kWords[] = {
        {"play", ETransportMode::kPlay},
        {"stop", ETransportMode::kStop},
        {"pause", ETransportMode::kPause},
        {"ff", ETransportMode::kFastForward},
        {"rew", ETransportMode::kRewind},
        {"fast-play", ETransportMode::kFastPlayForward},
        {"fast-play-rev", ETransportMode::kFastPlayReverse},
    };
    for (const auto& [name, value] : kWords) {
        if (word == name) {
            mode = value;
            return true;
        }
    }
    return false;
}

int RunVcr(const VcrOptions& o) {
    CaptureDevice device;
    if (!FindDevice(o.device, {}, device)) return kFailure;
    std::unique_ptr<CVcrTransport> transport = MakeTransport(device);
    if (!transport) {
        PrintMessage(GetText(text::kNotVcrModeVcrDisabled));
        return kFailure;
    }
    CVcrControl control(*transport);
    // Check runs for status too, so its warning can follow the printed state; a nonzero result is
    // a text id for GetText.
    const int warning = control.Check();
    ETransportMode mode = ETransportMode::kStop;
    if (o.command != "status") {
        // The result goes unchecked: the IsMember check at parse time already limits the command
        // to the words this table knows, plus "status".
        ParseVcrCommand(o.command, mode);
        // A warning blocks any tape command but not status, which prints the state first and the
        // warning after it.
        if (warning) {
            PrintMessage(GetText(warning));
            return kFailure;
        }
        if (!control.Press(mode)) {
            PrintMessage(FormatText(text::kVcrModeRefused, GetText(TransportModeText(mode)).c_str()));
            return kFailure;
        }
    }
    // The state is read after the command, so it shows the mode the tape ended in.
    std::printf("%s\n", TransportStatusText(*transport, control.VcrFlag()).c_str());
    if (warning) PrintMessage(GetText(warning));
    return 0;
}

}  // namespace

// exitCode is captured by reference in every callback, so it must outlive parsing.
void AddCaptureCommands(CLI::App& app, int& exitCode) {
    auto* list = app.add_subcommand("capture-devices", "List the camcorders and video devices to capture from");
    list->footer(
        "One line per device: DEVICE, its kind (dv, v4l2), its name and, for a DV camcorder,\n"
        "whether its tape can be driven (VCR control). The sound inputs a video device can be\n"
        "given with --audio follow as alsa lines. Exit status 1 when none is found.");
    list->callback([&exitCode] { exitCode = RunCaptureDevices(); });

    auto o = std::make_shared<CaptureOptions>();
    auto* cmd = app.add_subcommand("capture", "Capture one scene from a camcorder into a DVD-Video folder");
    cmd->footer(
        "DEVICE is a DV camcorder (its index or GUID from `lumivale capture-devices`), a V4L2\n"
        "video device (/dev/videoN, sound from --audio hw:X or the default ALSA input), or\n"
        "file:PATH, a recorded file played in real time as a camcorder would send it.\n"
        "The scene (footage N, 1 to 49) becomes title set N of the DVD, chapters every 120 s;\n"
        "title sets before it must exist and stay. --length is kept within 1 to 7200 seconds.\n"
        "--play starts the tape first. Pictures the encoder could not take in time are dropped\n"
        "and counted.");
    cmd->add_option("--device", o->device, "The camcorder or video device (see above)")->required();
    cmd->add_option("--length", o->seconds, "Length of the scene in seconds (1 to 7200)")->required();
    // With the option absent the optional stays empty, which is what lets RunCapture fall back to
    // --start-title.
    cmd->add_option("--scene", o->footage, "Footage number: the title set the scene becomes (1 to 49)");
    cmd->add_flag("--play", o->play, "Start the tape first (Play and Capture)");
    cmd->add_option("--audio-input", o->audioInput, "The ALSA input of a V4L2 device (hw:X or a name)");
    cmd->add_option("-o,--output", o->output, "The DVD folder: receives VIDEO_TS and AUDIO_TS")->required();
    // The last argument is the help text of the start-title option that AddDvdOptions adds.
    AddDvdOptions(*cmd, o->dvd, "Footage number when --scene is not given");
    // --audio also takes a V4L2 device's ALSA input.
    if (CLI::Option* audio = cmd->get_option("--audio")) {
        // The validator is switched off so that ALSA input names such as hw:X get through parsing;
        // RunCapture then sorts codings from inputs with IsAudioCoding.
        audio->get_validator()->active(false);
        audio->description("Sound coding (mp2 or lpcm), or the ALSA input of a V4L2 device (hw:X)");
    }
    cmd->callback([o, &exitCode] { exitCode = RunCapture(*o); });

    auto v = std::make_shared<VcrOptions>();
    auto* vcr = app.add_subcommand("vcr", "Drive the tape of a camcorder in VCR mode, or show its state");
    vcr->footer(
        "DEVICE as for `lumivale capture`. Every command prints the device type, whether a tape\n"
        "is in, the transport mode and the tape position afterwards.");
    vcr->add_option("device", v->device, "The camcorder")->required();
    vcr->add_option("command", v->command, "What to do")
        ->required()
        ->check(CLI::IsMember({"play", "stop", "pause", "ff", "rew", "fast-play", "fast-play-rev", "status"}));
    vcr->callback([v, &exitCode] { exitCode = RunVcr(*v); });
}

}  // namespace lumivale::cli
