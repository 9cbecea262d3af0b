#pragma once
// What a capture names: a DV camcorder on IEEE 1394 (by its index in the
// bus listing or its GUID), a V4L2 video device with an ALSA sound input,
// or "file:PATH", a recorded file played as a camcorder would send it. The
// devices found on this machine, and the tape transport of each.

#include <memory>
#include <string>
#include <vector>

#include "core/vcr_transport.h"
#include "platform/ieee1394_bus.h"

namespace lumivale {

class CFfmpegDecoder;

enum class ECaptureKind { kDv, kV4l2, kFile };

struct CaptureDevice {
    ECaptureKind kind = ECaptureKind::kFile;
    std::string name;   // as the user names it
    std::string path;   // the file, the /dev/videoN node
    std::string audio;  // the ALSA input of a V4L2 device
    DvNode dv;          // the node of a DV camcorder
    std::string label;  // what the device calls itself
};

// The ALSA input taken when a V4L2 device is given without one.
inline constexpr const char* kDefaultAlsaInput = "default";
// The prefix of a file standing in for a camcorder.
inline constexpr const char* kFileDevicePrefix = "file:";

// The DV camcorders and V4L2 devices of this machine, DV first.
std::vector<CaptureDevice> ListCaptureDevices();

// Resolves the user's device name (`audio` is the ALSA input of a V4L2
// device; empty takes the default). False with `error` naming the problem
// when there is no such device.
bool FindCaptureDevice(const std::string& name, const std::string& audio, CaptureDevice& device,
                       std::string& error);

// The tape transport of a device: AV/C for a DV camcorder, a simulated tape
// as long as the file for a file, none (null) for a V4L2 device.
std::unique_ptr<CVcrTransport> MakeTransport(const CaptureDevice& device);

// Opens the input that sends the device's pictures (and a DV camcorder's or
// a file's sound): iec61883 for a DV camcorder, v4l2 for a video device, the
// file itself. Non-zero on success; otherwise `error` says why.
int OpenCaptureInput(CFfmpegDecoder& input, const CaptureDevice& device, std::string& error);

// "dv", "v4l2" or "file".
const char* CaptureKindName(ECaptureKind kind);

}  // namespace lumivale
