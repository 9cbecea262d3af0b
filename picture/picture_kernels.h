#pragma once
// One table of the picture kernels (colour conversion, the compositor's
// resampling, the area shrink), filled once per process: the plain versions
// first, then the vector versions the processor supports overwrite their
// slots. Every vector kernel gives exactly the result of its plain twin.

#include <cstdint>

#include "platform/cpu_features.h"

namespace lumivale {

struct PictureKernels {
    // Two picture rows of packed RGB (3 or 4 bytes a pixel, blue first unless
    // redFirst) to two luma rows and one row of each chroma plane.
    void (*rgbRowPair)(const uint8_t* top, const uint8_t* bottom, int bytesPerPixel, int redFirst,
                       uint8_t* yTop, uint8_t* yBottom, uint8_t* cb, uint8_t* cr, int width) = nullptr;

    // The slide compositor's bilinear window resampling, one output row of
    // 32-bit pixels in two steps. First two source rows mixed byte by byte:
    // out[k] = r0[k] * (256 - wy) + r1[k] * wy, for `bytes` bytes.
    void (*mixRows)(const uint8_t* r0, const uint8_t* r1, int wy, uint16_t* out, int bytes) = nullptr;
    // Then across: the first three bytes of output pixel i are
    // (m[ix0[i] + c] * (256 - wx[i]) + m[ix1[i] + c] * wx[i]) >> 16 (ix0 and
    // ix1 index m, four sums a pixel); its fourth byte is left as it was.
    void (*mixColumns)(const uint16_t* m, const int* ix0, const int* ix1, const int* wx, uint8_t* dst,
                       int width) = nullptr;

    // A decoded picture's area shrink, one plane in two steps (see
    // picture/area_shrinker.h). Across, in groups of four outputs: group g
    // reads the 16 bytes at src + left[g]; pick[16g + 2j + t] (t < 2) gives
    // output j's first two taps, pick[16g + 8 + 2j + t] its last two. Their
    // weights are laid out for two groups at a time: the first-tap weights of
    // group g start at 32 * (g / 2) + 8 * (g % 2), its last-tap weights 16
    // further on, in the same order as its picks. out[4g + j] is
    // (sum of tap * weight + 64) >> 7. A group whose 16 bytes would pass
    // `srcWidth` is still read only where `pick` points. Weights are not
    // negative.
    void (*shrinkRow)(const uint8_t* src, int srcWidth, const int32_t* left, const uint8_t* pick,
                      const int16_t* weight, int groups, uint16_t* out) = nullptr;
    // Then down: dst[i] = (sum over t < 4 of rows[t][i] * weight[t] + 2^20) >> 21,
    // clipped to 0..255.
    void (*shrinkColumns)(const uint16_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width) = nullptr;

    // The picture fitter's enlarging Mitchell filter, one plane in two steps
    // of four taps. Across: dst[x] = (sum over t < 4 of weight[4x + t] *
    // row[first[x] + t]) >> 8, clipped to 0..255 (first never decreasing,
    // row readable up to first[x] + 15).
    void (*mitchellRow)(const uint8_t* row, const int32_t* first, const int16_t* weight, uint8_t* dst,
                        int width) = nullptr;
    // Then down: dst[x] = (sum over t < 4 of rows[t][x] * weight[t]) >> 8,
    // clipped to 0..255.
    void (*mitchellColumns)(const uint8_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width) = nullptr;
};

// The plain C++ kernels only.
PictureKernels PlainPictureKernels();
// Plain kernels overwritten by the vector kernels `cpu` allows.
PictureKernels BestPictureKernels(const CpuFeatures& cpu);
// The process-wide table, set up from DetectCpuFeatures() on first use.
const PictureKernels& PictureKernelTable();

}  // namespace lumivale
