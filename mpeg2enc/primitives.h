#pragma once
// One table of the encoder's hot kernels, filled once per process: plain C++
// versions first, then the vector versions the processor supports overwrite
// their slots. Every vector kernel gives exactly the result of its plain twin.
// The kernels themselves are in kernels/, plain ones by domain and vector
// ones by instruction set.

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

    // 8x8 residual src - pred (same stride) into 64 values; returns the sum
    // of their absolute values.
    int (*residual8x8)(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) = nullptr;

    // The residuals of two side-by-side 8x8 blocks (16 samples by 8 rows):
    // the left block into out[0..63], the right into out[64..127]; the
    // result holds the left residual's sum of absolute values in its low 16
    // bits and the right one's above them.
    int (*residual16x8)(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) = nullptr;

    // Forward 8x8 DCT in place, raster order, output scaled like the reference
    // DCT (F(0,0) = 8 x mean).
    void (*fdct)(int16_t* block) = nullptr;
    // The same for two consecutive blocks (block and block + 64).
    void (*fdctPair)(int16_t* blocks) = nullptr;
    // Single-precision 8x8 IDCT of `coef` (rounded to nearest even,
    // saturated to -256..255), added to the 8x8 prediction at dst and
    // clipped to 0..255; see kernels/idct_butterfly.h.
    void (*idctAdd)(const int16_t* coef, uint8_t* dst, int stride) = nullptr;
    // The same for a block whose only non-zero coefficients are dc at 0 and
    // last at 63 (what mismatch control leaves of a lone DC).
    void (*idctDcAdd)(int dc, int last, uint8_t* dst, int stride) = nullptr;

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
    // DequantiseIntra / DequantiseNonIntra (quant_tables.h) define it.
    void (*dequantIntra)(int16_t* block, const uint16_t* product) = nullptr;
    void (*dequantNonIntra)(int16_t* block, const uint16_t* product, uint64_t mask) = nullptr;
};

// The plain C++ kernels only.
EncoderPrimitives PlainPrimitives();
// Plain kernels overwritten by the vector kernels `cpu` allows.
EncoderPrimitives BestPrimitives(const CpuFeatures& cpu);

// The instruction-set tier BestPrimitives picks for `cpu`: "AVX2 and BMI2",
// "AVX2", "SSE2" or "plain".
const char* PrimitivesTier(const CpuFeatures& cpu);

// Fills the process-wide table from the processor's features (honours
// LUMIVALE_NO_SIMD=1) and logs the tier chosen. Cheap to call again; the
// first call decides.
void SetupPrimitives(const CpuFeatures& cpu);
// The process-wide table, set up from DetectCpuFeatures() on first use.
const EncoderPrimitives& Primitives();

}  // namespace lumivale
