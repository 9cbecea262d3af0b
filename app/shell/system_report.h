#pragma once
// The start-up checks of the platform and the system report written into the
// diagnostic log (only when logging is on).

#include <string>
#include <utility>
#include <vector>

#include "platform/cpu_features.h"

namespace lumivale {

struct SourceFacts;

// One device on the USB bus, as sysfs names it.
struct UsbDeviceFacts {
    std::string port;  // the sysfs name ("1-1.4")
    std::string id;    // vendor:product ("046d:c52b")
    std::string name;  // manufacturer and product, as the device tells them
};

// This program's process and its threads, as /proc tells them.
struct ProcessFacts {
    std::string name;
    int pid = 0;
    long memoryKb = 0;  // resident set
    std::vector<std::pair<int, std::string>> threads;  // thread id, thread name
};

struct SystemFacts {
    std::string os;            // kernel name and release
    std::string mediaLibrary;  // the decoding library in use
    CpuFeatures cpu;
    int cpuMhz = 0;
    long totalMemoryMb = 0;
    long freeMemoryMb = 0;
    std::string diskFolder;    // where the DVD folder lives
    double diskFreeGb = 0.0;
    std::vector<std::string> recorders;  // at most 8
    std::vector<UsbDeviceFacts> usb;
    ProcessFacts process;
    std::vector<std::string> soundCards;  // "0: HDA-Intel - HDA Intel PCH"
};

SystemFacts GatherSystemFacts(const std::string& dvdFolder);

// The USB devices below a sysfs folder (/sys/bus/usb/devices): the devices,
// not their interfaces nor the root hubs, in name order.
std::vector<UsbDeviceFacts> ListUsbDevices(const std::string& folder);
// The sound cards of an ALSA card list (/proc/asound/cards).
std::vector<std::string> ListSoundCards(const std::string& cardsFile);
ProcessFacts ReadOwnProcess();

// Logs the start-up lines and writes the [System], [BurnerN], [USBn],
// [Process], [ProcessN], [AUDIO] and [Lumivale] sections into the log file.
// Does nothing when logging is off.
void WriteSystemReport(const SystemFacts& facts, const std::string& version);

// The video source just opened: [VIDEO] File and Info, and its sound as
// [AUDIO] AUD1 ("T=tag S=rate C=channels B=bits") and samplesize. Does
// nothing when logging is off.
void ReportOpenedVideo(const std::string& file, const SourceFacts& facts, double seconds);
// The same for a file not opened yet: it is opened to learn its facts, only
// when logging is on.
void ReportOpenedVideo(const std::string& file);

}  // namespace lumivale
