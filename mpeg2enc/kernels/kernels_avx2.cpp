// AVX2 kernels: the SSE2 arithmetic on two blocks (forward DCT), on all
// eight rows of a block (IDCT), on two rows (SADs, residuals, the half-sample
// ring) or on sixteen coefficients (quantisers) at a time. No fused
// multiply-add, so every rounding step matches the plain kernels. The
// quantisers also need BMI2.

#include "mpeg2enc/kernels/kernels.h"
#include "mpeg2enc/kernels/idct_butterfly.h"
#include "mpeg2enc/quant_tables.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumivale::mpeg2_kernels {

LUMIVALE_AVX2 inline void Transpose8x8Avx2(__m256i r[8]) {
    const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    r[0] = _mm256_unpacklo_epi64(b0, b4);
    r[1] = _mm256_unpackhi_epi64(b0, b4);
    r[2] = _mm256_unpacklo_epi64(b1, b5);
    r[3] = _mm256_unpackhi_epi64(b1, b5);
    r[4] = _mm256_unpacklo_epi64(b2, b6);
    r[5] = _mm256_unpackhi_epi64(b2, b6);
    r[6] = _mm256_unpacklo_epi64(b3, b7);
    r[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Two rows per instruction.
LUMIVALE_AVX2 uint32_t Sad16Avx2(const uint8_t* ref, const uint8_t* cur, int stride) {
    __m256i acc = _mm256_setzero_si256();
    for (int y = 0; y < 16; y += 2, ref += 2 * stride, cur += 2 * stride) {
        const __m256i r = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(ref + stride),
                                              reinterpret_cast<const __m128i*>(ref));
        const __m256i c = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(cur + stride),
                                              reinterpret_cast<const __m128i*>(cur));
        acc = _mm256_add_epi64(acc, _mm256_sad_epu8(r, c));
    }
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    return uint32_t(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

// Sixteen bytes at `low` in the low lane, at `high` in the high one.
LUMIVALE_AVX2 inline __m256i LoadLanes(const uint8_t* low, const uint8_t* high) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high), reinterpret_cast<const __m128i*>(low));
}

// Two rows per instruction, one in each 128-bit lane: a row's bytes widen to
// the residual of its left half (low eight) or right half (high eight), and
// the two rows of one block lie side by side in out.
LUMIVALE_AVX2 int Residual16x8Avx2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sum = zero;  // each lane: the left block's sum in its low half, the right's in its high half
    for (int y = 0; y < 8; y += 2, src += 2 * stride, pred += 2 * stride) {
        const __m256i a = LoadLanes(src, src + stride), b = LoadLanes(pred, pred + stride);
        const __m256i l = _mm256_sub_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
        const __m256i r = _mm256_sub_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * y), l);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64 + 8 * y), r);
        sum = _mm256_add_epi64(sum, _mm256_sad_epu8(a, b));
    }
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    return _mm_cvtsi128_si32(s) | _mm_cvtsi128_si32(_mm_srli_si128(s, 8)) << 16;
}

// Four rows of eight bytes: two in each lane.
LUMIVALE_AVX2 inline __m256i LoadFourRows8(const uint8_t* p, int stride) {
    const __m128i lo = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
    const __m128i hi = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * stride)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 3 * stride)));
    return _mm256_set_m128i(hi, lo);
}

// Four rows of eight per instruction.
LUMIVALE_AVX2 int Residual8x8Avx2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sum = zero;
    for (int y = 0; y < 8; y += 4, src += 4 * stride, pred += 4 * stride) {
        const __m256i a = LoadFourRows8(src, stride), b = LoadFourRows8(pred, stride);
        // Lane by lane: rows y and y + 1 widen from the low lane, y + 2 and
        // y + 3 from the high one.
        const __m256i lo = _mm256_sub_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
        const __m256i hi = _mm256_sub_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * y), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * y + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
        sum = _mm256_add_epi64(sum, _mm256_sad_epu8(a, b));
    }
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    return _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
}

// (a + b + c + d + 2) >> 2 from byte averages, as Avg4 in the SSE2 kernels.
LUMIVALE_AVX2 inline __m256i Avg4Avx2(__m256i t1, __m256i x1, __m256i t2, __m256i x2) {
    const __m256i fix =
        _mm256_and_si256(_mm256_and_si256(_mm256_xor_si256(t1, t2), _mm256_or_si256(x1, x2)), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(_mm256_avg_epu8(t1, t2), fix);
}

// Two reference rows of the half-sample ring, one per lane: the row itself
// and its averages with its left (l) and right (r) neighbours, with the
// XORs that Avg4Avx2 needs.
struct RingRows {
    __m256i m, hl, xl, hr, xr;
};

LUMIVALE_AVX2 inline RingRows LoadRingRows(const uint8_t* low, const uint8_t* high) {
    const __m256i l = LoadLanes(low - 1, high - 1), m = LoadLanes(low, high), r = LoadLanes(low + 1, high + 1);
    return {m, _mm256_avg_epu8(l, m), _mm256_xor_si256(l, m), _mm256_avg_epu8(m, r), _mm256_xor_si256(m, r)};
}

// The high lane of a beside the low lane of b.
LUMIVALE_AVX2 inline __m256i Across(__m256i a, __m256i b) { return _mm256_permute2x128_si256(a, b, 0x21); }

LUMIVALE_AVX2 inline RingRows Across(const RingRows& a, const RingRows& b) {
    return {Across(a.m, b.m), Across(a.hl, b.hl), Across(a.xl, b.xl), Across(a.hr, b.hr), Across(a.xr, b.xr)};
}

// The vertical and diagonal averages of each lane's row with the row below
// it in `down`.
struct RingPairs {
    __m256i v, dl, dr;
};

LUMIVALE_AVX2 inline RingPairs PairRows(const RingRows& up, const RingRows& down) {
    return {_mm256_avg_epu8(up.m, down.m), Avg4Avx2(up.hl, up.xl, down.hl, down.xl),
            Avg4Avx2(up.hr, up.xr, down.hr, down.xr)};
}

LUMIVALE_AVX2 inline void AddSad(__m256i& acc, __m256i x, __m256i c) {
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(x, c));
}

// The lower three positions of the two output rows in c. Each row's lower
// pair is the one after its upper pair: the high lane of `pairs` for the
// first row, the low lane of `next` for the second.
LUMIVALE_AVX2 inline void AddLowerSads(__m256i acc[8], const RingPairs& pairs, const RingPairs& next, __m256i c) {
    AddSad(acc[5], Across(pairs.dl, next.dl), c);
    AddSad(acc[6], Across(pairs.v, next.v), c);
    AddSad(acc[7], Across(pairs.dr, next.dr), c);
}

// The SSE2 ring on two output rows at a time. Output rows i and i + 1 take
// their upper half-sample positions from the row pairs (i - 1, i) and
// (i, i + 1), and their lower ones from the next pair each, which the next
// step makes: so the lower sums trail by one step.
LUMIVALE_AVX2 void Sad16HalfRingAvx2(const uint8_t* p, const uint8_t* cur, int stride, uint32_t out[8]) {
    __m256i acc[8];
    for (auto& a : acc) a = _mm256_setzero_si256();
    RingRows rows = LoadRingRows(p - stride, p - stride);  // row -1 in the high lane
    RingPairs pairs{};
    __m256i c = _mm256_setzero_si256();
    for (int i = 0; i < 16; i += 2) {
        const RingRows next = LoadRingRows(p + i * stride, p + (i + 1) * stride);
        const RingPairs nextPairs = PairRows(Across(rows, next), next);
        const __m256i nextC = LoadLanes(cur + i * stride, cur + (i + 1) * stride);
        AddSad(acc[0], nextPairs.dl, nextC);
        AddSad(acc[1], nextPairs.v, nextC);
        AddSad(acc[2], nextPairs.dr, nextC);
        AddSad(acc[3], next.hl, nextC);
        AddSad(acc[4], next.hr, nextC);
        if (i > 0) AddLowerSads(acc, pairs, nextPairs, c);
        rows = next;
        pairs = nextPairs;
        c = nextC;
    }
    // Row 16 only completes the last pair.
    const RingRows last = LoadRingRows(p + 16 * stride, p + 16 * stride);
    AddLowerSads(acc, pairs, PairRows(Across(rows, last), last), c);
    for (int i = 0; i < 8; ++i) {
        const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc[i]), _mm256_extracti128_si256(acc[i], 1));
        out[i] = uint32_t(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
    }
}

// The butterfly pass of FdctPassSse2 on two blocks at once.
template <int Shift>
LUMIVALE_AVX2 inline void FdctPassAvx2(const __m256i in[8], __m256i out[8], const FdctHalfPairs& c) {
    __m256i lo[2][2], hi[2][2];
    for (int p = 0; p < 2; ++p) {
        const __m256i s0 = _mm256_add_epi16(in[2 * p], in[7 - 2 * p]);
        const __m256i s1 = _mm256_add_epi16(in[2 * p + 1], in[6 - 2 * p]);
        const __m256i d0 = _mm256_sub_epi16(in[2 * p], in[7 - 2 * p]);
        const __m256i d1 = _mm256_sub_epi16(in[2 * p + 1], in[6 - 2 * p]);
        lo[0][p] = _mm256_unpacklo_epi16(s0, s1);
        hi[0][p] = _mm256_unpackhi_epi16(s0, s1);
        lo[1][p] = _mm256_unpacklo_epi16(d0, d1);
        hi[1][p] = _mm256_unpackhi_epi16(d0, d1);
    }
    const __m256i round = _mm256_set1_epi32(1 << (Shift - 1));
    for (int k = 0; k < 8; ++k) {
        const int odd = k & 1;
        const __m256i c0 = _mm256_set1_epi32(c.pair[k][0]), c1 = _mm256_set1_epi32(c.pair[k][1]);
        const __m256i sl =
            _mm256_add_epi32(_mm256_add_epi32(round, _mm256_madd_epi16(lo[odd][0], c0)), _mm256_madd_epi16(lo[odd][1], c1));
        const __m256i sh =
            _mm256_add_epi32(_mm256_add_epi32(round, _mm256_madd_epi16(hi[odd][0], c0)), _mm256_madd_epi16(hi[odd][1], c1));
        out[k] = _mm256_packs_epi32(_mm256_srai_epi32(sl, Shift), _mm256_srai_epi32(sh, Shift));
    }
}

LUMIVALE_AVX2 void FdctPairAvx2(int16_t* blocks) {
    const FdctHalfPairs& c = FdctHalf();
    __m256i r[8], t[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 8 * i))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 64 + 8 * i)), 1);
    FdctPassAvx2<kFdctShift1>(r, t, c);
    Transpose8x8Avx2(t);
    FdctPassAvx2<kFdctShift2>(t, r, c);
    Transpose8x8Avx2(r);
    for (int i = 0; i < 8; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks + 8 * i), _mm256_castsi256_si128(r[i]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks + 64 + 8 * i), _mm256_extracti128_si256(r[i], 1));
    }
}

// Adds eight 16-bit results (already saturated to -256..255) to a row.
LUMIVALE_AVX2 inline void AddRow(uint8_t* dst, __m128i r) {
    const __m128i pred = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), _mm_setzero_si128());
    const __m128i sum = _mm_add_epi16(pred, r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
}

// Eight float results rounded to nearest even, saturated to -256..255.
LUMIVALE_AVX2 inline __m128i IdctResult(__m256 a) {
    const __m256i i = _mm256_cvtps_epi32(a);
    const __m128i r = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
    return _mm_min_epi16(_mm_max_epi16(r, _mm_set1_epi16(-256)), _mm_set1_epi16(255));
}

LUMIVALE_AVX2 inline void Transpose8x8Ps(__m256 r[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// The rows as floats, turned to columns, transformed, turned back,
// transformed again.
LUMIVALE_AVX2 void IdctAddAvx2(const int16_t* coef, uint8_t* dst, int stride) {
    __m256 x[8];
    for (int u = 0; u < 8; ++u)
        x[u] = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * u))));
    Transpose8x8Ps(x);  // x[v]: column v, a lane per row
    Idct8(x);
    Transpose8x8Ps(x);  // x[u]: row u of the row transforms, a lane per column
    Idct8(x);
    for (int y = 0; y < 8; ++y, dst += stride) AddRow(dst, IdctResult(x[y]));
}

LUMIVALE_AVX2 void IdctDcAddAvx2(int dc, int last, uint8_t* dst, int stride) {
    const __m256 d = _mm256_set1_ps(float(dc) * kIdctA4 * kIdctA4);
    const __m256 l = _mm256_set1_ps(float(last));
    const float* pattern = IdctLastCoefficient();
    for (int y = 0; y < 8; ++y, dst += stride)
        AddRow(dst, IdctResult(_mm256_add_ps(d, _mm256_mul_ps(l, _mm256_loadu_ps(pattern + 8 * y)))));
}

// (t * r) >> Shift for eight unsigned 32-bit lanes, through 64-bit products.
template <int Shift>
LUMIVALE_AVX2 inline __m256i MulShiftAvx2(__m256i t, __m256i r) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(t, r), Shift);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(t, 32), _mm256_srli_epi64(r, 32)), Shift);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// The quantisers' terms 32|F| + (3 P) >> 2 and 16|F| + W / 2 for eight lanes.
LUMIVALE_AVX2 inline __m256i IntraTerm(__m128i a8, __m128i p8) {
    const __m256i pw = _mm256_cvtepu16_epi32(p8);
    const __m256i c = _mm256_srli_epi32(_mm256_add_epi32(pw, _mm256_slli_epi32(pw, 1)), 2);
    return _mm256_add_epi32(_mm256_slli_epi32(_mm256_cvtepu16_epi32(a8), 5), c);
}

LUMIVALE_AVX2 inline __m256i NonIntraTerm(__m128i a8, __m128i w8) {
    return _mm256_add_epi32(_mm256_slli_epi32(_mm256_cvtepu16_epi32(a8), 4), _mm256_cvtepu16_epi32(w8));
}

// Sixteen levels from their magnitudes' terms t (two halves of eight 32-bit
// lanes), clamped to 2047, signed like f; their non-zero bits into mask.
template <int Shift>
LUMIVALE_AVX2_BMI2 inline void FinishLevels(int16_t* out, __m256i f, __m256i tlo, __m256i thi, const uint32_t* recip,
                                       uint64_t& mask, int k) {
    const __m256i qlo = MulShiftAvx2<Shift>(tlo, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(recip)));
    const __m256i qhi = MulShiftAvx2<Shift>(thi, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(recip + 8)));
    __m256i q = _mm256_permute4x64_epi64(_mm256_packs_epi32(qlo, qhi), 0xD8);
    q = _mm256_min_epi16(q, _mm256_set1_epi16(kMaxLevel));
    const __m256i zero = _mm256_cmpeq_epi16(q, _mm256_setzero_si256());
    const uint32_t z = uint32_t(_mm256_movemask_epi8(zero));
    mask |= uint64_t(_pext_u32(~z, 0x55555555u)) << k;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_sign_epi16(q, f));
}

LUMIVALE_AVX2_BMI2 uint64_t QuantIntraAvx2(int16_t* block, const uint16_t* product, const uint32_t* recip) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; k += 16) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + k));
        const __m256i a = _mm256_abs_epi16(f);
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(product + k));
        const __m256i tlo = IntraTerm(_mm256_castsi256_si128(a), _mm256_castsi256_si128(p));
        const __m256i thi = IntraTerm(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(p, 1));
        FinishLevels<18>(block + k, f, tlo, thi, recip + k, mask, k);
    }
    return mask;
}

LUMIVALE_AVX2_BMI2 uint64_t QuantNonIntraAvx2(int16_t* block, const uint16_t* weight, const uint32_t* recip,
                                              const uint16_t* firstNonZero) {
    // Most residual blocks quantise to nothing: compare |F| with the first
    // non-zero magnitude before any multiplication.
    __m256i big = _mm256_setzero_si256();
    for (int k = 0; k < 64; k += 16) {
        const __m256i a = _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + k)));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(firstNonZero + k));
        // a >= t (both 0..32768 read as unsigned)
        big = _mm256_or_si256(big, _mm256_cmpeq_epi16(_mm256_max_epu16(a, t), a));
    }
    if (_mm256_testz_si256(big, big)) {
        for (int k = 0; k < 64; k += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + k), _mm256_setzero_si256());
        return 0;
    }
    uint64_t mask = 0;
    for (int k = 0; k < 64; k += 16) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + k));
        const __m256i a = _mm256_abs_epi16(f);
        const __m256i w = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + k)), 1);
        const __m256i tlo = NonIntraTerm(_mm256_castsi256_si128(a), _mm256_castsi256_si128(w));
        const __m256i thi = NonIntraTerm(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(w, 1));
        FinishLevels<17>(block + k, f, tlo, thi, recip + k, mask, k);
    }
    return mask;
}

// The SSE2 inverse quantisers on sixteen coefficients at a time (the
// unpacking and packing stay within each 128-bit lane, so the order holds).
template <int Shift>
LUMIVALE_AVX2 inline __m256i ScaleLevelsAvx2(__m256i a, __m256i p) {
    const __m256i lo = _mm256_mullo_epi16(a, p), hi = _mm256_mulhi_epu16(a, p);
    const __m256i v0 = _mm256_srli_epi32(_mm256_unpacklo_epi16(lo, hi), Shift);
    const __m256i v1 = _mm256_srli_epi32(_mm256_unpackhi_epi16(lo, hi), Shift);
    return _mm256_min_epi16(_mm256_packs_epi32(v0, v1), _mm256_set1_epi16(2048));
}

LUMIVALE_AVX2 inline __m256i SignAndSaturateAvx2(__m256i v, __m256i sign) {
    return _mm256_min_epi16(_mm256_sub_epi16(_mm256_xor_si256(v, sign), sign), _mm256_set1_epi16(2047));
}

// Mismatch control from the XOR of all results, its lanes folded first.
LUMIVALE_AVX2 inline void FinishDequantAvx2(int16_t* block, __m256i parity) {
    const __m128i x = _mm_xor_si128(_mm256_castsi256_si128(parity), _mm256_extracti128_si256(parity, 1));
    MismatchControl(block, unsigned(_mm_movemask_epi8(_mm_slli_epi16(x, 15))));
}

LUMIVALE_AVX2 void DequantIntraAvx2(int16_t* block, const uint16_t* product) {
    const int dc = std::clamp(4 * block[0], -2048, 2047);
    __m256i parity = _mm256_setzero_si256();
    for (int k = 0; k < 64; k += 16) {
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + k));
        const __m256i sign = _mm256_srai_epi16(q, 15);
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(product + k));
        __m256i v = SignAndSaturateAvx2(ScaleLevelsAvx2<4>(_mm256_abs_epi16(q), p), sign);
        if (k == 0) v = _mm256_insert_epi16(v, int16_t(dc), 0);
        parity = _mm256_xor_si256(parity, v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + k), v);
    }
    FinishDequantAvx2(block, parity);
}

LUMIVALE_AVX2 void DequantNonIntraAvx2(int16_t* block, const uint16_t* product, uint64_t levels) {
    if (FewLevels(levels)) return DequantiseNonIntra(block, product, levels);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
    __m256i parity = zero;
    for (int k = 0; k < 64; k += 16) {
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + k));
        const __m256i sign = _mm256_srai_epi16(q, 15);
        const __m256i a = _mm256_abs_epi16(q);
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(product + k));
        // (2|QF| + 1) q W / 32 where QF is not zero.
        __m256i v = ScaleLevelsAvx2<5>(_mm256_add_epi16(_mm256_add_epi16(a, a), one), p);
        v = SignAndSaturateAvx2(_mm256_andnot_si256(_mm256_cmpeq_epi16(q, zero), v), sign);
        parity = _mm256_xor_si256(parity, v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + k), v);
    }
    FinishDequantAvx2(block, parity);
}

}  // namespace lumivale::mpeg2_kernels
