#pragma once
// The video and sound inputs the kernel offers: V4L2 capture devices
// (/dev/videoN) and ALSA capture devices (hw:CARD,DEVICE). Read from sysfs
// and procfs; nothing is opened.

#include <string>
#include <vector>

namespace lumivale {

struct CaptureInput {
    std::string device;  // "/dev/video0" or "hw:0,0"
    std::string name;    // the driver's name for it
};

// V4L2 devices, in number order. `sysRoot` is "/sys" but for tests.
std::vector<CaptureInput> ListV4l2Inputs(const std::string& sysRoot = "/sys");
// ALSA devices that can capture. `procRoot` is "/proc" but for tests.
std::vector<CaptureInput> ListAlsaInputs(const std::string& procRoot = "/proc");

}  // namespace lumivale
