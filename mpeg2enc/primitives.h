#pragma once
// One table of the encoder's hot kernels, filled once per process: plain C++
// versions first, then the vector versions the processor supports overwrite
// their slots. Every vector kernel gives exactly the result of its plain twin.

#include <cstdint>

#include "platform/cpu_features.h"

namespace lumivale {

// Quantiser rows for one matrix kind (see quant_tables.h).
struct QuantRows;

struct EncoderPrimitives {
    // 16x16 luma SAD of a reference block against the input block (same stride).
    using SadFn = uint32_t (*)(const uint8_t* ref, const uint8_t* cur, int stride);
    SadFn sad16 = nullptr;
    // The reference averaged with its right neighbour ((a + b + 1) >> 1).
    SadFn sad16HalfX = nullptr;
    // The reference averaged with the row below.
    SadFn sad16HalfY = nullptr;
    // The reference averaged over 2x2 samples ((a + b + c + d + 2) >> 2).
    SadFn sad16HalfXY = nullptr;

    // Sum of |p - mean| over a 16x16 block, the mean truncated.
    uint32_t (*deviation16)(const uint8_t* p, int stride) = nullptr;

    // The eight half-sample SADs around an integer position p, in the order
    // (-1,-1) (0,-1) (1,-1) (-1,0) (1,0) (-1,1) (0,1) (1,1) (half-sample
    // steps x, y), each as sad16HalfX/Y/XY measures it; reads rows -1..16
    // and columns -1..16 around p.
    void (*sad16HalfRing)(const uint8_t* p, const uint8_t* cur, int stride, uint32_t out[8]) = nullptr;

    // Motion-compensated prediction of a size x size block (16 or 8) from
    // src with half-sample interpolation in x and/or y ((a + b + 1) >> 1,
    // (a + b + c + d + 2) >> 2); src and dst share the stride.
    void (*predict)(const uint8_t* src, uint8_t* dst, int stride, int size, int halfX, int halfY) = nullptr;

    // 8x8 residual src - pred (same stride) into 64 values; returns non-zero
    // when any of them is.
    int (*residual8x8)(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) = nullptr;

    // The residuals of two side-by-side 8x8 blocks (16 samples by 8 rows):
    // the left block into out[0..63], the right into out[64..127]; bit 0 of
    // the result is set when the left residual has a non-zero value, bit 1
    // for the right.
    int (*residual16x8)(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) = nullptr;

    // Forward 8x8 DCT in place, raster order, output scaled like the reference
    // DCT (F(0,0) = 8 x mean).
    void (*fdct)(int16_t* block) = nullptr;
    // The same for two consecutive blocks (block and block + 64).
    void (*fdctPair)(int16_t* blocks) = nullptr;
    // Double-precision 8x8 IDCT of `coef` (rounded, saturated to -256..255),
    // added to the 8x8 prediction at dst and clipped to 0..255.
    // `mask` has a bit set for at least every non-zero coefficient (raster
    // order); only those are visited.
    void (*idctAdd)(const int16_t* coef, uint64_t mask, uint8_t* dst, int stride) = nullptr;

    // Quantise a block in place; see quant_tables.h for the arithmetic. Both
    // return the raster-order mask of non-zero levels (bit k for position k).
    // The intra quantiser also turns the DC, which the caller replaces.
    uint64_t (*quantIntra)(int16_t* block, const uint16_t* productRow, const uint32_t* reciprocalRow) =
        nullptr;
    // `firstNonZeroRow` (the smallest |F| giving a level, per position) only
    // lets a kernel recognise an empty block early; the result is the same.
    uint64_t (*quantNonIntra)(int16_t* block, const uint16_t* weightRow, const uint32_t* reciprocalRow,
                              const uint16_t* firstNonZeroRow) = nullptr;

    // Inverse quantisation in place with saturation and mismatch control, as
    // DequantiseIntra / DequantiseNonIntra (quant_tables.h) define it; the
    // result has a bit set for at least every non-zero value.
    uint64_t (*dequantIntra)(int16_t* block, const uint16_t* product) = nullptr;
    uint64_t (*dequantNonIntra)(int16_t* block, const uint16_t* product, uint64_t mask) = nullptr;

    // Two picture rows of packed RGB (3 or 4 bytes a pixel, blue first unless
    // redFirst) to two luma rows and one row of each chroma plane.
    void (*rgbRowPair)(const uint8_t* top, const uint8_t* bottom, int bytesPerPixel, int redFirst,
                       uint8_t* yTop, uint8_t* yBottom, uint8_t* cb, uint8_t* cr,
                       int width) = nullptr;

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
    // media/area_shrinker.h). Across, in groups of four outputs: group g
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
};

// The plain C++ kernels only.
EncoderPrimitives PlainPrimitives();
// Plain kernels overwritten by the vector kernels `cpu` allows.
EncoderPrimitives BestPrimitives(const CpuFeatures& cpu);

// Fills the process-wide table from the processor's features (honours
// LUMIVALE_NO_SIMD=1). Cheap to call again; the first call decides.
void SetupPrimitives(const CpuFeatures& cpu);
// The process-wide table, set up from DetectCpuFeatures() on first use.
const EncoderPrimitives& Primitives();

}  // namespace lumivale
