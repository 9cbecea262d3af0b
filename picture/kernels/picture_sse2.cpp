// SSE2 picture kernels, each giving exactly the result of its plain twin.

#include "picture/kernels/kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumivale::picture_kernels {

// 32-bit BGRA/RGBA pixels, eight at a time; other layouts use the plain kernel.
void RgbRowPairSse2(const uint8_t* top, const uint8_t* bottom, int bpp, int redFirst, uint8_t* yTop,
                    uint8_t* yBottom, uint8_t* cb, uint8_t* cr, int width) {
    if (bpp != 4) {
        RgbRowPairC(top, bottom, bpp, redFirst, yTop, yBottom, cb, cr, width);
        return;
    }
    // Weights per 16-bit channel lane (B G R A order in memory after unpack
    // becomes lanes 0..3 of each pixel): pmaddwd pairs (c0*w0 + c1*w1),
    // (c2*w2 + c3*w3).
    const RgbWeights rgb(redFirst);
    const int16_t* wy = rgb.y;
    const int16_t* wb = rgb.cb;
    const int16_t* wr = rgb.cr;
    const __m128i my = _mm_set_epi16(wy[3], wy[2], wy[1], wy[0], wy[3], wy[2], wy[1], wy[0]);
    const __m128i mb = _mm_set_epi16(wb[3], wb[2], wb[1], wb[0], wb[3], wb[2], wb[1], wb[0]);
    const __m128i mr = _mm_set_epi16(wr[3], wr[2], wr[1], wr[0], wr[3], wr[2], wr[1], wr[0]);
    const __m128i zero = _mm_setzero_si128(), sixteen = _mm_set1_epi32(16);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        // Four pixels of each row; per pixel pair (2x2 block) sum the channels.
        __m128i ys[2], sums;
        __m128i pixSum = zero;
        for (int dy = 0; dy < 2; ++dy) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>((dy ? bottom : top) + x * 4));
            const __m128i p01 = _mm_unpacklo_epi8(px, zero), p23 = _mm_unpackhi_epi8(px, zero);
            // Luma of 4 pixels: madd gives two partial sums per pixel.
            const __m128i m01 = _mm_madd_epi16(p01, my), m23 = _mm_madd_epi16(p23, my);
            // Horizontal add of adjacent 32-bit lanes.
            const __m128i s01 = _mm_add_epi32(m01, _mm_srli_epi64(m01, 32));
            const __m128i s23 = _mm_add_epi32(m23, _mm_srli_epi64(m23, 32));
            const __m128i y4 = _mm_add_epi32(
                _mm_srai_epi32(_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(s01), _mm_castsi128_ps(s23),
                                                               _MM_SHUFFLE(2, 0, 2, 0))), 8),
                sixteen);
            ys[dy] = y4;
            // Channel sums of the two pixels of each pair.
            pixSum = _mm_add_epi16(pixSum, _mm_add_epi16(_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23)));
        }
        sums = pixSum;  // lanes: pair0 (4 channels), pair1 (4 channels)
        const __m128i yTopB = _mm_packus_epi16(_mm_packs_epi32(ys[0], zero), zero);
        const __m128i yBotB = _mm_packus_epi16(_mm_packs_epi32(ys[1], zero), zero);
        const int32_t topWord = _mm_cvtsi128_si32(yTopB), bottomWord = _mm_cvtsi128_si32(yBotB);
        std::memcpy(yTop + x, &topWord, 4);
        std::memcpy(yBottom + x, &bottomWord, 4);
        const __m128i cbm = _mm_madd_epi16(sums, mb), crm = _mm_madd_epi16(sums, mr);
        const __m128i cbs = _mm_add_epi32(cbm, _mm_srli_epi64(cbm, 32));
        const __m128i crs = _mm_add_epi32(crm, _mm_srli_epi64(crm, 32));
        const int cb0 = (_mm_cvtsi128_si32(cbs) >> 10) + 128;
        const int cb1 = (_mm_cvtsi128_si32(_mm_srli_si128(cbs, 8)) >> 10) + 128;
        const int cr0 = (_mm_cvtsi128_si32(crs) >> 10) + 128;
        const int cr1 = (_mm_cvtsi128_si32(_mm_srli_si128(crs, 8)) >> 10) + 128;
        cb[x / 2] = uint8_t(cb0);
        cb[x / 2 + 1] = uint8_t(cb1);
        cr[x / 2] = uint8_t(cr0);
        cr[x / 2 + 1] = uint8_t(cr1);
    }
    if (x < width)
        RgbRowPairC(top + x * 4, bottom + x * 4, 4, redFirst, yTop + x, yBottom + x, cb + x / 2, cr + x / 2,
                    width - x);
}

// Sixteen bytes at a time; 255 x 256 still fits the 16-bit lanes.
void MixRowsSse2(const uint8_t* r0, const uint8_t* r1, int wy, uint16_t* out, int bytes) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w0 = _mm_set1_epi16(int16_t(256 - wy)), w1 = _mm_set1_epi16(int16_t(wy));
    int k = 0;
    for (; k + 16 <= bytes; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + k));
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w0),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w1));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), w0),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), hi);
    }
    MixRowsC(r0 + k, r1 + k, wy, out + k, bytes - k);
}

void MixColumnsSse2(const uint16_t* m, const int* ix0, const int* ix1, const int* wx, uint8_t* dst, int width) {
    const __m128i keep = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 2 <= width; i += 2, dst += 8) {
        const __m128i words = MixPixelPair(LoadPixelPair(m, ix0[i], ix0[i + 1]), LoadPixelPair(m, ix1[i], ix1[i + 1]),
                                           PairWeights(256 - wx[i], 256 - wx[i + 1]), PairWeights(wx[i], wx[i + 1]));
        const __m128i bytes = _mm_packus_epi16(words, words);
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_and_si128(old, keep), _mm_andnot_si128(keep, bytes)));
    }
    MixColumnsC(m, ix0 + i, ix1 + i, wx + i, dst, width - i);
}

}  // namespace lumivale::picture_kernels
