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
    bool bmi2 = false;
    int cpuCount = 1;
    std::string vendor;
};

// Reads CPUID. Honours LUMIVALE_NO_SIMD=1 (every instruction-set flag off) so
// the plain kernels can be exercised on any machine.
CpuFeatures DetectCpuFeatures();

// The instruction-set tier a kernel is compiled for, on its declaration and
// its definition alike.
#define LUMIVALE_AVX2 __attribute__((target("avx2")))
#define LUMIVALE_AVX2_BMI2 __attribute__((target("avx2,bmi2")))

}  // namespace lumivale
