#pragma once
// The encoder's kernels, one file per domain for the plain ones and one per
// instruction set for the vector ones; primitives.cpp puts them in the table.
// Also the forward DCT basis every version shares (the IDCT's butterfly is
// in idct_butterfly.h).

#include <cmath>
#include <cstdint>

#include "platform/cpu_features.h"


namespace lumivale::mpeg2_kernels {

// Forward DCT basis c(k)/2 * cos((2n + 1) k pi / 16), scaled by 2^13.
struct FdctTable {
    int16_t c[8][8];
    FdctTable() {
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n) {
                const double ck = k == 0 ? std::sqrt(0.5) : 1.0;
                c[k][n] = int16_t(std::lround(8192.0 * ck / 2.0 * std::cos((2 * n + 1) * k * M_PI / 16.0)));
            }
    }
};

inline const FdctTable& Fdct() {
    static const FdctTable t;
    return t;
}

// The column pass keeps 3 fractional bits; the row pass removes them.
constexpr int kFdctShift1 = 10, kFdctShift2 = 16;

constexpr int kMaxLevel = 2047;  // the largest level an escape can carry

inline uint8_t Clip8(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The vector inverse quantisers: a block of at most four levels is quicker
// dequantised one level at a time.
inline bool FewLevels(uint64_t mask) {
    for (int i = 0; i < 4; ++i) mask &= mask - 1;
    return mask == 0;
}

// Their mismatch control, from the byte mask (movemask) of the XOR of all
// results shifted left by 15: its odd bits are the results' low bits, whose
// parity is that of their sum. (Folded by hand: without the popcnt
// instruction in the baseline, the built-in is a library call.)
inline void MismatchControl(int16_t* block, unsigned lowBits) {
    unsigned m = lowBits & 0xAAAAu;
    m ^= m >> 8;
    m ^= m >> 4;
    m ^= m >> 2;
    m ^= m >> 1;
    if (!(m & 1)) block[63] = int16_t(block[63] ^ 1);
}

// The basis is symmetric: c[k][7 - n] = c[k][n] for even k and -c[k][n] for
// odd k. So out[k] = sum over n < 4 of c[k][n] * (in[n] +- in[7 - n]), the
// same integer sums as the full product with half the multiplications (the
// sums and differences of two inputs still fit 16 bits: the residual is at
// most 255 in size, the column pass output at most 8160).
// Coefficient pairs (c[k][2p], c[k][2p + 1]), p = 0, 1, as 32-bit words.
struct FdctHalfPairs {
    int32_t pair[8][2];
    FdctHalfPairs() {
        const auto& t = Fdct().c;
        for (int k = 0; k < 8; ++k)
            for (int p = 0; p < 2; ++p)
                pair[k][p] = int32_t(uint16_t(t[k][2 * p])) | (int32_t(uint16_t(t[k][2 * p + 1])) << 16);
    }
};

inline const FdctHalfPairs& FdctHalf() {
    static const FdctHalfPairs c;
    return c;
}

// motion_c.cpp
uint32_t Sad16C(const uint8_t* ref, const uint8_t* cur, int stride);
uint32_t Sad16HalfXC(const uint8_t* ref, const uint8_t* cur, int stride);
uint32_t Sad16HalfYC(const uint8_t* ref, const uint8_t* cur, int stride);
uint32_t Sad16HalfXYC(const uint8_t* ref, const uint8_t* cur, int stride);
uint32_t Deviation16C(const uint8_t* p, int stride);
void Sad16HalfRingC(const uint8_t* p, const uint8_t* cur, int stride, uint32_t out[8]);
void PredictC(const uint8_t* src, uint8_t* dst, int stride, int size, int halfX, int halfY);
int Residual8x8C(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out);
int Residual16x8C(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out);

// dct_c.cpp
void FdctC(int16_t* block);
void FdctPairC(int16_t* blocks);
void IdctAddC(const int16_t* coef, uint8_t* dst, int stride);
void IdctDcAddC(int dc, int last, uint8_t* dst, int stride);
// The IDCT of a block whose only coefficient is 1 at position 63, before
// rounding: 64 floats in raster order.
const float* IdctLastCoefficient();

// quant_c.cpp
uint64_t QuantIntraC(int16_t* block, const uint16_t* product, const uint32_t* recip);
uint64_t QuantNonIntraC(int16_t* block, const uint16_t* weight, const uint32_t* recip, const uint16_t*);

// kernels_sse2.cpp
uint32_t Sad16Sse2(const uint8_t* ref, const uint8_t* cur, int stride);
uint32_t Sad16HalfXSse2(const uint8_t* ref, const uint8_t* cur, int stride);
uint32_t Sad16HalfYSse2(const uint8_t* ref, const uint8_t* cur, int stride);
uint32_t Sad16HalfXYSse2(const uint8_t* ref, const uint8_t* cur, int stride);
uint32_t Deviation16Sse2(const uint8_t* p, int stride);
void Sad16HalfRingSse2(const uint8_t* p, const uint8_t* cur, int stride, uint32_t out[8]);
void PredictSse2(const uint8_t* src, uint8_t* dst, int stride, int size, int halfX, int halfY);
int Residual8x8Sse2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out);
int Residual16x8Sse2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out);
void FdctSse2(int16_t* block);
void FdctPairSse2(int16_t* blocks);
void IdctAddSse2(const int16_t* coef, uint8_t* dst, int stride);
uint64_t QuantIntraSse2(int16_t* block, const uint16_t* product, const uint32_t* recip);
uint64_t QuantNonIntraSse2(int16_t* block, const uint16_t* weight, const uint32_t* recip,
                           const uint16_t* firstNonZero);
void DequantIntraSse2(int16_t* block, const uint16_t* product);
void DequantNonIntraSse2(int16_t* block, const uint16_t* product, uint64_t levels);

// kernels_avx2.cpp
LUMIVALE_AVX2 uint32_t Sad16Avx2(const uint8_t* ref, const uint8_t* cur, int stride);
LUMIVALE_AVX2 void Sad16HalfRingAvx2(const uint8_t* p, const uint8_t* cur, int stride, uint32_t out[8]);
LUMIVALE_AVX2 int Residual8x8Avx2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out);
LUMIVALE_AVX2 int Residual16x8Avx2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out);
LUMIVALE_AVX2 void FdctPairAvx2(int16_t* blocks);
LUMIVALE_AVX2 void IdctAddAvx2(const int16_t* coef, uint8_t* dst, int stride);
LUMIVALE_AVX2 void IdctDcAddAvx2(int dc, int last, uint8_t* dst, int stride);
LUMIVALE_AVX2_BMI2 uint64_t QuantIntraAvx2(int16_t* block, const uint16_t* product, const uint32_t* recip);
LUMIVALE_AVX2_BMI2 uint64_t QuantNonIntraAvx2(int16_t* block, const uint16_t* weight, const uint32_t* recip,
                                              const uint16_t* firstNonZero);
LUMIVALE_AVX2 void DequantIntraAvx2(int16_t* block, const uint16_t* product);
LUMIVALE_AVX2 void DequantNonIntraAvx2(int16_t* block, const uint16_t* product, uint64_t levels);

}  // namespace lumivale::mpeg2_kernels
