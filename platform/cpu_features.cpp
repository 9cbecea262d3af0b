/*
 * Fills a CpuFeatures record with the online processor count and, on x86 builds, the CPUID vendor
 * and instruction-set flags, which an environment variable can then clear.
 */
#include "platform/cpu_features.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace lumivale {

CpuFeatures DetectCpuFeatures() {
    CpuFeatures f;
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count is unknown, so at least one processor is reported.
    f.cpuCount = n > 0 ? static_cast<int>(n) : 1;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        char vendor[13];
        std::memcpy(vendor, &b, 4);
        std::memcpy(vendor + 4, &d, 4);
        std::memcpy(vendor + 8, &c, 4);
        vendor[12] = '\0';
        f.vendor = vendor;
        // Kept before leaf 1 overwrites `a`, since leaf 7 may only be queried when the maximum
        // leaf reaches it.
        const unsigned maxLeaf = a;
        if (__get_cpuid(1, &a, &b, &c, &d)) {
            f.mmx = d & bit_MMX;
            f.sse = d & bit_SSE;
            f.sse2 = d & bit_SSE2;
            f.ssse3 = c & bit_SSSE3;
            f.sse41 = c & bit_SSE4_1;
            const bool osxsave = c & bit_OSXSAVE;
            if (maxLeaf >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
                f.bmi2 = b & bit_BMI2;
                if (osxsave) {
                    unsigned xcr0lo = 0, xcr0hi = 0;
                    __asm__("xgetbv" : "=a"(xcr0lo), "=d"(xcr0hi) : "c"(0));
                    // AVX2 also needs the OS to save SSE and AVX register state, XCR0 bits 1 and
                    // 2, hence the mask 6.
                    f.avx2 = (b & bit_AVX2) && (xcr0lo & 6) == 6;
                }
            }
        }
    }
#endif
    const char* off = std::getenv("LUMIVALE_NO_SIMD");
    // Any non-empty value but "0" turns SIMD off; MMX, cpuCount and vendor are kept.
    if (off && *off && std::strcmp(off, "0") != 0) {
        f.sse = f.sse2 = f.ssse3 = f.sse41 = f.avx2 = f.bmi2 = false;
    }
    return f;
}

}  // namespace lumivale
