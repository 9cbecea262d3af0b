#pragma once
// The picture kernels, plain and per instruction set; picture_kernels.cpp
// puts them in the table.

#include <emmintrin.h>

#include <cstdint>

#include "platform/cpu_features.h"


namespace lumivale::picture_kernels {

// The plain kernel's Y, Cb and Cr weights for the four bytes of a 32-bit
// pixel (the fourth, alpha, weighs nothing).
struct RgbWeights {
    int16_t y[4] = {0, 0, 0, 0}, cb[4] = {0, 0, 0, 0}, cr[4] = {0, 0, 0, 0};
    explicit RgbWeights(int redFirst) {
        const int ri = redFirst ? 0 : 2, bi = redFirst ? 2 : 0;
        y[ri] = 66; y[1] = 129; y[bi] = 25;
        cb[ri] = -38; cb[1] = -74; cb[bi] = 112;
        cr[ri] = 112; cr[1] = -94; cr[bi] = -18;
    }
};

// SSE2 helpers the SSE2 and AVX2 kernels share.
// Two pixels' (a * wa + b * wb) >> 16 in eight 16-bit lanes (unsigned
// products taken whole from the low and high halves of the multiplies).
inline __m128i MixPixelPair(__m128i a, __m128i b, __m128i wa, __m128i wb) {
    const __m128i alo = _mm_mullo_epi16(a, wa), ahi = _mm_mulhi_epu16(a, wa);
    const __m128i blo = _mm_mullo_epi16(b, wb), bhi = _mm_mulhi_epu16(b, wb);
    const __m128i sum0 = _mm_add_epi32(_mm_unpacklo_epi16(alo, ahi), _mm_unpacklo_epi16(blo, bhi));
    const __m128i sum1 = _mm_add_epi32(_mm_unpackhi_epi16(alo, ahi), _mm_unpackhi_epi16(blo, bhi));
    return _mm_packs_epi32(_mm_srli_epi32(sum0, 16), _mm_srli_epi32(sum1, 16));
}

inline __m128i LoadPixelPair(const uint16_t* m, int i0, int i1) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i0)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i1)));
}

// Lanes of (w of pixel i) x 4, then (w of pixel i + 1) x 4.
inline __m128i PairWeights(int a, int b) {
    return _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(a)), _mm_set1_epi16(int16_t(b)));
}

// picture_c.cpp
void RgbRowPairC(const uint8_t* top, const uint8_t* bottom, int bpp, int redFirst, uint8_t* yTop,
                 uint8_t* yBottom, uint8_t* cb, uint8_t* cr, int width);
void MixRowsC(const uint8_t* r0, const uint8_t* r1, int wy, uint16_t* out, int bytes);
void MixColumnsC(const uint16_t* m, const int* ix0, const int* ix1, const int* wx, uint8_t* dst, int width);
void ShrinkRowC(const uint8_t* src, int, const int32_t* left, const uint8_t* pick, const int16_t* weight,
                int groups, uint16_t* out);
void ShrinkColumnsC(const uint16_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width);
void MitchellRowC(const uint8_t* row, const int32_t* first, const int16_t* weight, uint8_t* dst, int width);
void MitchellColumnsC(const uint8_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width);

// picture_sse2.cpp
void RgbRowPairSse2(const uint8_t* top, const uint8_t* bottom, int bpp, int redFirst, uint8_t* yTop,
                    uint8_t* yBottom, uint8_t* cb, uint8_t* cr, int width);
void MixRowsSse2(const uint8_t* r0, const uint8_t* r1, int wy, uint16_t* out, int bytes);
void MixColumnsSse2(const uint16_t* m, const int* ix0, const int* ix1, const int* wx, uint8_t* dst, int width);

// picture_avx2.cpp
LUMIVALE_AVX2 void RgbRowPairAvx2(const uint8_t* top, const uint8_t* bottom, int bpp, int redFirst, uint8_t* yTop,
                                  uint8_t* yBottom, uint8_t* cb, uint8_t* cr, int width);
LUMIVALE_AVX2 void MixRowsAvx2(const uint8_t* r0, const uint8_t* r1, int wy, uint16_t* out, int bytes);
LUMIVALE_AVX2 void MixColumnsAvx2(const uint16_t* m, const int* ix0, const int* ix1, const int* wx, uint8_t* dst,
                                  int width);
LUMIVALE_AVX2 void ShrinkRowAvx2(const uint8_t* src, int srcWidth, const int32_t* left, const uint8_t* pick,
                                 const int16_t* weight, int groups, uint16_t* out);
LUMIVALE_AVX2 void ShrinkColumnsAvx2(const uint16_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width);
LUMIVALE_AVX2 void MitchellRowAvx2(const uint8_t* row, const int32_t* first, const int16_t* weight, uint8_t* dst,
                                   int width);
LUMIVALE_AVX2 void MitchellColumnsAvx2(const uint8_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width);

}  // namespace lumivale::picture_kernels
