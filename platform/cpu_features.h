#pragma once
// What the processor offers, read once at start-up.

#include <string>

namespace lumivale {

struct CpuFeatures {
    bool mmx = false;
    bool sse = false;
    bool sse2 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;
    int cpuCount = 1;
    std::string vendor;
};

// Reads CPUID. Honours LUMIVALE_NO_SIMD=1 (all vector flags off) so the plain
// kernels can be exercised on any machine.
CpuFeatures DetectCpuFeatures();

}  // namespace lumivale
