/*
 * Lists and resolves three kinds of capture device. The listing puts the DV nodes of the IEEE 1394
 * bus first, each named by its index, then the V4L2 inputs, named by their device path and given
 * the default ALSA input. FindCaptureDevice tries a "file:" name first, then a /dev/ path, then a
 * DV camcorder by index or hex GUID. OpenCaptureInput and MakeTransport then act on the resolved
 * kind.
 */
#include "media/capture_device.h"

#include <unistd.h>

#include <cstdlib>

#include "media/simulated_vcr.h"
#include "platform/avc_transport.h"
#include "platform/capture_inputs.h"
#include "platform/ffmpeg_decoder.h"

namespace lumivale {

namespace {

// The name is the bus index, so FindCaptureDevice finds the node again by that number while the
// bus order stays the same. Without a label of its own, the node is labelled with its GUID text.
CaptureDevice FromDvNode(const DvNode& node, int index) {
    CaptureDevice d;
    d.kind = ECaptureKind::kDv;
    d.name = std::to_string(index);
    d.dv = node;
    d.label = node.label.empty() ? CIeee1394Bus::GuidText(node.guid) : node.label;
    return d;
}

// An empty string does not count as digits.
bool AllDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

const char* CaptureKindName(ECaptureKind kind) {
    switch (kind) {
    case ECaptureKind::kDv: return "dv";
    case ECaptureKind::kV4l2: return "v4l2";
    default: return "file";
    }
}

std::vector<CaptureDevice> ListCaptureDevices() {
    std::vector<CaptureDevice> devices;
    const std::vector<DvNode> nodes = CIeee1394Bus::DvNodes();
    for (size_t i = 0; i < nodes.size(); ++i) devices.push_back(FromDvNode(nodes[i], int(i)));
    for (const CaptureInput& input : ListV4l2Inputs()) {
        CaptureDevice d;
        d.kind = ECaptureKind::kV4l2;
        d.name = d.path = input.device;
        d.label = input.name;
        d.audio = kDefaultAlsaInput;
        devices.push_back(d);
    }
    return devices;
}

bool FindCaptureDevice(const std::string& name, const std::string& audio, CaptureDevice& device,
                       std::string& error) {
    device = CaptureDevice{};
    device.name = name;
    // rfind at position 0 is a prefix test. The file is only checked for being readable, not for
    // what it holds.
    if (name.rfind(kFileDevicePrefix, 0) == 0) {
        device.kind = ECaptureKind::kFile;
        device.path = name.substr(std::string(kFileDevicePrefix).size());
        device.label = device.path;
        if (device.path.empty() || ::access(device.path.c_str(), R_OK) != 0) {
            error = "no readable file " + device.path;
            return false;
        }
        return true;
    }
    // Any /dev/ path is taken as a V4L2 device. Only the video node is checked; the ALSA input is
    // taken as given.
    if (name.rfind("/dev/", 0) == 0) {
        device.kind = ECaptureKind::kV4l2;
        device.path = name;
        device.label = name;
        device.audio = audio.empty() ? kDefaultAlsaInput : audio;
        if (::access(name.c_str(), R_OK) != 0) {
            error = "no video device " + name;
            return false;
        }
        return true;
    }
    // A DV camcorder: its index in the listing or its GUID.
    const std::vector<DvNode> nodes = CIeee1394Bus::DvNodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        // A name made only of decimal digits is always an index. Any other name is read as a hex
        // GUID, and strtoull stops at the first character that is not hex.
        const bool byIndex = AllDigits(name) && std::strtoul(name.c_str(), nullptr, 10) == i;
        const bool byGuid = !AllDigits(name) && std::strtoull(name.c_str(), nullptr, 16) == nodes[i].guid;
        if (byIndex || byGuid) {
            device = FromDvNode(nodes[i], int(i));
            return true;
        }
    }
    // An empty bus is told apart from a name that matches no camcorder.
    error = nodes.empty() ? "no DV camcorder on an IEEE 1394 bus" : "no DV camcorder " + name;
    return false;
}

int OpenCaptureInput(CFfmpegDecoder& input, const CaptureDevice& device, std::string& error) {
    switch (device.kind) {
    case ECaptureKind::kDv:
        // FFmpeg's iec61883 input finds the port itself; the GUID picks the
        // camcorder on it.
        return input.OpenDevice("iec61883", "auto", {{"dvguid", CIeee1394Bus::GuidText(device.dv.guid)}}, &error);
    case ECaptureKind::kV4l2: return input.OpenDevice("v4l2", device.path, {}, &error);
    case ECaptureKind::kFile: return input.Open(device.path, &error);
    }
    // Reached only for a value outside the enum's three kinds.
    return 0;
}

std::unique_ptr<CVcrTransport> MakeTransport(const CaptureDevice& device) {
    if (device.kind == ECaptureKind::kDv) {
        auto avc = std::make_unique<CAvcTransport>(device.dv);
        // A camcorder whose AV/C transport cannot be opened has no transport.
        if (!avc->IsOpen()) return nullptr;
        return avc;
    }
    if (device.kind != ECaptureKind::kFile) return nullptr;
    CFfmpegDecoder probe;
    double seconds = 0.0;
    // The duration is in units of 1e7 a second. Seconds stays 0 when the file cannot be opened or
    // reports no duration, and the simulated tape is still made; its second argument is false when
    // the probe finds neither pictures nor sound.
    if (probe.Open(device.path) && probe.Info().duration > 0) seconds = probe.Info().duration / 1e7;
    return std::make_unique<CSimulatedVcr>(seconds, probe.Info().hasVideo || probe.Info().hasAudio);
}

}  // namespace lumivale
