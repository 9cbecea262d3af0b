// AVX2 picture kernels, each giving exactly the result of its plain twin.

#include "picture/kernels/kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumivale::picture_kernels {

// Four channel weights repeated for the eight pixels' 16-bit lanes.
LUMIVALE_AVX2 inline __m256i FourWeights(const int16_t* w) {
    return _mm256_setr_epi16(w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3], w[0], w[1], w[2],
                             w[3]);
}

// Eight chroma bytes from the channel sums of eight 2x2 blocks (four per
// register, lanes [0 1 | 2 3]) and one row of weights.
LUMIVALE_AVX2 inline __m128i ChromaOfBlocks(const __m256i pairs[2], __m256i m) {
    const __m256i sums = _mm256_hadd_epi32(_mm256_madd_epi16(pairs[0], m), _mm256_madd_epi16(pairs[1], m));
    // The lane-wise horizontal add leaves [A0 A1 B0 B1 | A2 A3 B2 B3].
    const __m256i v = _mm256_permutevar8x32_epi32(_mm256_add_epi32(_mm256_srai_epi32(sums, 10), _mm256_set1_epi32(128)),
                                                  _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(w, w);
}

// 32-bit pixels, sixteen at a time (eight per register): the SSE2 kernel's
// sums with the chroma of the 2x2 blocks computed in the vector as well.
LUMIVALE_AVX2 void RgbRowPairAvx2(const uint8_t* top, const uint8_t* bottom, int bpp, int redFirst, uint8_t* yTop,
                                  uint8_t* yBottom, uint8_t* cb, uint8_t* cr, int width) {
    if (bpp != 4) {
        RgbRowPairC(top, bottom, bpp, redFirst, yTop, yBottom, cb, cr, width);
        return;
    }
    const RgbWeights rgb(redFirst);
    const __m256i my = FourWeights(rgb.y), mb = FourWeights(rgb.cb), mr = FourWeights(rgb.cr);
    const __m256i zero = _mm256_setzero_si256(), sixteen = _mm256_set1_epi32(16);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i pairs[2] = {zero, zero};  // channel sums of the 2x2 blocks of pixels 0-7 and 8-15
        for (int dy = 0; dy < 2; ++dy) {
            const uint8_t* row = (dy ? bottom : top) + x * 4;
            __m256i luma[2];
            for (int h = 0; h < 2; ++h) {
                const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32 * h));
                // Lanes hold pixels 0,1 | 4,5 (lo) and 2,3 | 6,7 (hi).
                const __m256i lo = _mm256_unpacklo_epi8(px, zero), hi = _mm256_unpackhi_epi8(px, zero);
                const __m256i y8 = _mm256_hadd_epi32(_mm256_madd_epi16(lo, my), _mm256_madd_epi16(hi, my));
                luma[h] = _mm256_add_epi32(_mm256_srai_epi32(y8, 8), sixteen);
                // Pixel pairs (0+1, 2+3 | 4+5, 6+7), each of four channels.
                pairs[h] = _mm256_add_epi16(pairs[h], _mm256_add_epi16(_mm256_unpacklo_epi64(lo, hi),
                                                                       _mm256_unpackhi_epi64(lo, hi)));
            }
            const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(luma[0], luma[1]), _MM_SHUFFLE(3, 1, 2, 0));
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>((dy ? yBottom : yTop) + x), _mm256_castsi256_si128(bytes));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), ChromaOfBlocks(pairs, mb));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), ChromaOfBlocks(pairs, mr));
    }
    if (x < width)
        RgbRowPairSse2(top + x * 4, bottom + x * 4, 4, redFirst, yTop + x, yBottom + x, cb + x / 2, cr + x / 2,
                       width - x);
}

LUMIVALE_AVX2 void MixRowsAvx2(const uint8_t* r0, const uint8_t* r1, int wy, uint16_t* out, int bytes) {
    const __m256i w0 = _mm256_set1_epi16(int16_t(256 - wy)), w1 = _mm256_set1_epi16(int16_t(wy));
    int k = 0;
    for (; k + 16 <= bytes; k += 16) {
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + k)));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + k)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(b, w1)));
    }
    MixRowsC(r0 + k, r1 + k, wy, out + k, bytes - k);
}

LUMIVALE_AVX2 inline __m256i LoadPixelQuad(const uint16_t* m, const int* ix) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(LoadPixelPair(m, ix[0], ix[1])), LoadPixelPair(m, ix[2], ix[3]), 1);
}

LUMIVALE_AVX2 inline __m256i QuadWeights(int a, int b, int c, int d) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(PairWeights(a, b)), PairWeights(c, d), 1);
}

// Four pixels at a time: the SSE2 kernel's arithmetic in both lanes.
LUMIVALE_AVX2 void MixColumnsAvx2(const uint16_t* m, const int* ix0, const int* ix1, const int* wx, uint8_t* dst,
                                  int width) {
    const __m256i keep = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 4 <= width; i += 4, dst += 16) {
        const __m256i a = LoadPixelQuad(m, ix0 + i), b = LoadPixelQuad(m, ix1 + i);
        const __m256i wb = QuadWeights(wx[i], wx[i + 1], wx[i + 2], wx[i + 3]);
        const __m256i wa = _mm256_sub_epi16(_mm256_set1_epi16(256), wb);
        const __m256i alo = _mm256_mullo_epi16(a, wa), ahi = _mm256_mulhi_epu16(a, wa);
        const __m256i blo = _mm256_mullo_epi16(b, wb), bhi = _mm256_mulhi_epu16(b, wb);
        const __m256i sum0 = _mm256_add_epi32(_mm256_unpacklo_epi16(alo, ahi), _mm256_unpacklo_epi16(blo, bhi));
        const __m256i sum1 = _mm256_add_epi32(_mm256_unpackhi_epi16(alo, ahi), _mm256_unpackhi_epi16(blo, bhi));
        const __m256i words = _mm256_packs_epi32(_mm256_srli_epi32(sum0, 16), _mm256_srli_epi32(sum1, 16));
        // Lane-wise packing keeps each lane's two pixels together: bytes
        // 0..7 of each lane are the lane's pixels in order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i px = _mm256_castsi256_si128(bytes);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        const __m128i k = _mm256_castsi256_si128(keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_and_si128(old, k), _mm_andnot_si128(k, px)));
    }
    MixColumnsSse2(m, ix0 + i, ix1 + i, wx + i, dst, width - i);
}

// Two groups of four outputs, one in each lane: the group's bytes are
// picked into place (the first two taps of its four outputs, then the last
// two), widened and weighted in pairs, and the two halves added.
LUMIVALE_AVX2 inline __m256i ShrinkGroupPairAvx2(const uint8_t* first, const uint8_t* second, const uint8_t* pick,
                                                 const int16_t* weight) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
    const __m256i picked = _mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pick)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i* w = reinterpret_cast<const __m256i*>(weight);
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(picked, zero), _mm256_loadu_si256(w));
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(picked, zero), _mm256_loadu_si256(w + 1));
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(lo, hi), _mm256_set1_epi32(64)), 7);
}

LUMIVALE_AVX2 void ShrinkRowAvx2(const uint8_t* src, int srcWidth, const int32_t* left, const uint8_t* pick,
                                 const int16_t* weight, int groups, uint16_t* out) {
    // Groups whose 16 bytes stay inside the row, four at a time.
    int safe = groups;
    while (safe > 0 && left[safe - 1] + 16 > srcWidth) --safe;
    int g = 0;
    for (; g + 4 <= safe; g += 4) {
        const __m256i a = ShrinkGroupPairAvx2(src + left[g], src + left[g + 1], pick + 16 * g, weight + 16 * g);
        const __m256i b = ShrinkGroupPairAvx2(src + left[g + 2], src + left[g + 3], pick + 16 * (g + 2),
                                              weight + 16 * (g + 2));
        // Lane-wise packing gives groups g, g+2 | g+1, g+3.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * g),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    // The last groups, two at a time, from a copy of the row's end with
    // room after it (their picks never reach that room); a group left over
    // by the plain kernel.
    constexpr int kTail = 128;
    const int from = std::max(0, srcWidth - kTail);
    if (g + 2 <= groups && left[g] >= from) {
        alignas(32) uint8_t tail[kTail + 16] = {};
        std::memcpy(tail, src + from, size_t(srcWidth - from));
        for (; g + 2 <= groups; g += 2) {
            const __m256i a = ShrinkGroupPairAvx2(tail + (left[g] - from), tail + (left[g + 1] - from), pick + 16 * g,
                                                  weight + 16 * g);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g),
                             _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(a, a),
                                                                             _MM_SHUFFLE(3, 1, 2, 0))));
        }
    }
    ShrinkRowC(src, srcWidth, left + g, pick + 16 * g, weight + 16 * g, groups - g, out + 4 * g);
}

LUMIVALE_AVX2 inline __m256i ShrinkSumAvx2(const uint16_t* const rows[4], __m256i w01, __m256i w23, int i,
                                           bool high) {
    const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[0] + i));
    const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[1] + i));
    const __m256i r2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2] + i));
    const __m256i r3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[3] + i));
    const __m256i a = high ? _mm256_unpackhi_epi16(r0, r1) : _mm256_unpacklo_epi16(r0, r1);
    const __m256i b = high ? _mm256_unpackhi_epi16(r2, r3) : _mm256_unpacklo_epi16(r2, r3);
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(a, w01), _mm256_madd_epi16(b, w23));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << 20)), 21);
}

LUMIVALE_AVX2 void ShrinkColumnsAvx2(const uint16_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width) {
    const __m256i w01 = _mm256_set1_epi32(int32_t(uint16_t(weight[0]) | (uint32_t(uint16_t(weight[1])) << 16)));
    const __m256i w23 = _mm256_set1_epi32(int32_t(uint16_t(weight[2]) | (uint32_t(uint16_t(weight[3])) << 16)));
    int i = 0;
    // Sixteen outputs as 16-bit values; unpacking and packing within lanes
    // keep each lane's order.
    auto sixteen = [&](int at) LUMIVALE_AVX2 {
        return _mm256_packs_epi32(ShrinkSumAvx2(rows, w01, w23, at, false), ShrinkSumAvx2(rows, w01, w23, at, true));
    };
    for (; i + 32 <= width; i += 32) {
        const __m256i bytes = _mm256_packus_epi16(sixteen(i), sixteen(i + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    if (i + 16 <= width) {
        const __m256i a = sixteen(i);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, a), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(bytes));
        i += 16;
    }
    const uint16_t* rest[4] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i};
    ShrinkColumnsC(rest, weight, dst + i, width - i);
}

// Eight outputs at a time when their taps lie within sixteen bytes of the
// first one's (always so when enlarging): those bytes in both halves, each
// output's four taps picked out of them as 16-bit words by a shuffle whose
// indices are the taps' offsets (high bytes 0x80 give zeros), multiplied by
// their weights in pairs and the pairs added.
LUMIVALE_AVX2 void MitchellRowAvx2(const uint8_t* row, const int32_t* first, const int16_t* weight, uint8_t* dst,
                                   int width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i tapWords = _mm256_set1_epi64x(int64_t(0x8003800280018000ull));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const int base = first[x];
        if (first[x + 7] - base > 12) {  // a shrinking group: one output at a time
            MitchellRowC(row, first + x, weight + 4 * x, dst + x, 8);
            continue;
        }
        const __m256i offset = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + x)),
                                                _mm256_set1_epi32(base));
        const __m256i twice = _mm256_or_si256(offset, _mm256_slli_epi32(offset, 16));
        // Outputs x, x+1 | x+4, x+5 and x+2, x+3 | x+6, x+7: four words each.
        const __m256i pickLow = _mm256_add_epi16(_mm256_unpacklo_epi32(twice, twice), tapWords);
        const __m256i pickHigh = _mm256_add_epi16(_mm256_unpackhi_epi32(twice, twice), tapWords);
        const __m256i bytes16 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base)));
        const int16_t* w = weight + 4 * x;
        const __m256i wLow = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(w + 16),
                                                 reinterpret_cast<const __m128i*>(w));
        const __m256i wHigh = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(w + 24),
                                                  reinterpret_cast<const __m128i*>(w + 8));
        const __m256i low = _mm256_madd_epi16(_mm256_shuffle_epi8(bytes16, pickLow), wLow);
        const __m256i high = _mm256_madd_epi16(_mm256_shuffle_epi8(bytes16, pickHigh), wHigh);
        const __m256i sums = _mm256_srai_epi32(_mm256_hadd_epi32(low, high), 8);  // x..x+3 | x+4..x+7
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sums, sums), zero);
        const uint32_t a = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
        const uint32_t b = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        const uint64_t both = uint64_t(a) | uint64_t(b) << 32;
        std::memcpy(dst + x, &both, 8);
    }
    MitchellRowC(row, first + x, weight + 4 * x, dst + x, width - x);
}

// Sixteen outputs at a time: rows 0 and 1, then 2 and 3, interleaved as
// 16-bit pairs and multiplied by their weight pairs.
LUMIVALE_AVX2 void MitchellColumnsAvx2(const uint8_t* const rows[4], const int16_t weight[4], uint8_t* dst,
                                       int width) {
    const __m256i w01 = _mm256_set1_epi32(int32_t(uint16_t(weight[0])) | int32_t(uint32_t(uint16_t(weight[1])) << 16));
    const __m256i w23 = _mm256_set1_epi32(int32_t(uint16_t(weight[2])) | int32_t(uint32_t(uint16_t(weight[3])) << 16));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i r[4];
        for (int t = 0; t < 4; ++t)
            r[t] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + x)));
        // Pixels 0-3 | 8-11 and 4-7 | 12-15.
        const __m256i low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(r[0], r[1]), w01),
                                             _mm256_madd_epi16(_mm256_unpacklo_epi16(r[2], r[3]), w23));
        const __m256i high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(r[0], r[1]), w01),
                                              _mm256_madd_epi16(_mm256_unpackhi_epi16(r[2], r[3]), w23));
        const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(low, 8), _mm256_srai_epi32(high, 8));
        const __m256i bytes = _mm256_packus_epi16(words, words);  // 0-7 twice | 8-15 twice
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0))));
    }
    const uint8_t* const rest[4] = {rows[0] + x, rows[1] + x, rows[2] + x, rows[3] + x};
    MitchellColumnsC(rest, weight, dst + x, width - x);
}

}  // namespace lumivale::picture_kernels
