#pragma once
// The start-up checks of the platform and the system report written into the
// diagnostic log (only when logging is on).

#include <string>
#include <vector>

#include "platform/cpu_features.h"

namespace lumivale {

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
};

SystemFacts GatherSystemFacts(const std::string& dvdFolder);

// Logs the start-up lines and writes the [System], [BurnerN] and [Lumivale]
// sections into the log file. Does nothing when logging is off.
void WriteSystemReport(const SystemFacts& facts, const std::string& version);

}  // namespace lumivale
