// SSE2 versions of the encoder's kernels, each giving exactly the result of
// its plain twin.

#include "mpeg2enc/kernels/kernels.h"
#include "mpeg2enc/kernels/idct_butterfly.h"
#include "mpeg2enc/quant_tables.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumivale::mpeg2_kernels {

// Sum of absolute differences over a 16x16 block. _mm_sad_epu8 leaves one sum for bytes 0-7 in the
// low 64 bits and one for bytes 8-15 in the high 64 bits. The total is at most 256 x 255 = 65280,
// so the 32-bit result cannot overflow.
uint32_t Sad16Sse2(const uint8_t* ref, const uint8_t* cur, int stride) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(r, c));
    }
    // Adds the two 64-bit halves of the accumulator.
    return uint32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// The reference is taken at the horizontal half-pel, as (ref[x] + ref[x + 1] + 1) >> 1 via
// _mm_avg_epu8, so each reference row is read from 17 bytes.
uint32_t Sad16HalfXSse2(const uint8_t* ref, const uint8_t* cur, int stride) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_avg_epu8(a, b), c));
    }
    return uint32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// The reference is taken at the vertical half-pel, so 17 reference rows are read. Each row is
// loaded once and carried to the next iteration in a.
uint32_t Sad16HalfYSse2(const uint8_t* ref, const uint8_t* cur, int stride) {
    __m128i acc = _mm_setzero_si128();
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref));
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + stride));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_avg_epu8(a, b), c));
        a = b;
    }
    return uint32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// (a + b + c + d + 2) >> 2 from byte averages: with t1 = avg(a, b) and
// t2 = avg(c, d) (each rounding up), avg(t1, t2) is one too high exactly when
// t1 + t2 is odd and a + b or c + d was odd.
inline __m128i Avg4(__m128i t1, __m128i x1, __m128i t2, __m128i x2) {
    // Worked example: a = 0, b = 1, c = d = 0 should give (1 + 2) >> 2 = 0. Then t1 = 1 and t2 =
    // 0, so their average is 1; t1 ^ t2 is odd and x1 = a ^ b is odd, so fix = 1 and the result is
    // 0. Only bit 0 of each byte survives the mask, so the subtraction never borrows across bytes.
    const __m128i fix = _mm_and_si128(_mm_and_si128(_mm_xor_si128(t1, t2), _mm_or_si128(x1, x2)), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(t1, t2), fix);
}

// The reference is taken at the diagonal half-pel over 17 rows of 17 bytes. Each row's horizontal
// average t and its low-bit carrier x are computed once and reused as the upper row of the next
// pair.
uint32_t Sad16HalfXYSse2(const uint8_t* ref, const uint8_t* cur, int stride) {
    __m128i acc = _mm_setzero_si128();
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + 1));
    __m128i t0 = _mm_avg_epu8(a, b), x0 = _mm_xor_si128(a, b);
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride) {
        a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + stride));
        b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + stride + 1));
        const __m128i t1 = _mm_avg_epu8(a, b), x1 = _mm_xor_si128(a, b);
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(Avg4(t0, x0, t1, x1), c));
        t0 = t1;
        x0 = x1;
    }
    return uint32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// The sum is a SAD against zero, the deviation a SAD against the mean.
uint32_t Deviation16Sse2(const uint8_t* p, int stride) {
    // All 16 rows stay loaded so the second pass over the block needs no reloads.
    __m128i rows[16];
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y) {
        rows[y] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + y * stride));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(rows[y], _mm_setzero_si128()));
    }
    const uint32_t sum = uint32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
    // sum is at most 65280, so sum / 256 truncates to a value in 0..255 that fits a byte. For
    // example, sum 32895 gives a mean of 128.
    const __m128i mean = _mm_set1_epi8(char(sum / 256));
    acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y) acc = _mm_add_epi64(acc, _mm_sad_epu8(rows[y], mean));
    return uint32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// All eight in one pass: each reference row's horizontal averages serve
// three output rows, and each pair of rows' vertical and diagonal averages
// serves the output rows above and below them.
void Sad16HalfRingSse2(const uint8_t* p, const uint8_t* cur, int stride, uint32_t out[8]) {
    // At iteration j, row points at reference row j, and mPrev/hlPrev/hrPrev hold row j - 1. From
    // that pair the outputs are: 0 up-left, 1 up, 2 up-right, 3 left, 4 right, 5 down-left, 6
    // down, 7 down-right. The reads cover rows -1..16 and columns -1..16 around p.
    auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    __m128i acc[8];
    for (auto& a : acc) a = _mm_setzero_si128();
    // The walk starts one row above p. The loads at row - 1 also need the byte before each row.
    const uint8_t* row = p - stride;
    __m128i l = load(row - 1), m = load(row), r = load(row + 1);
    __m128i mPrev = m, hlPrev = _mm_avg_epu8(l, m), xlPrev = _mm_xor_si128(l, m);
    __m128i hrPrev = _mm_avg_epu8(m, r), xrPrev = _mm_xor_si128(m, r);
    __m128i cPrev = _mm_setzero_si128();
    // The loop runs 17 iterations, because 16 output rows touch 17 row pairs, from (-1, 0) to (15,
    // 16).
    for (int j = 0; j <= 16; ++j) {
        row += stride;
        l = load(row - 1);
        m = load(row);
        r = load(row + 1);
        const __m128i hl = _mm_avg_epu8(l, m), xl = _mm_xor_si128(l, m);
        const __m128i hr = _mm_avg_epu8(m, r), xr = _mm_xor_si128(m, r);
        const __m128i v = _mm_avg_epu8(mPrev, m);
        const __m128i dl = Avg4(hlPrev, xlPrev, hl, xl), dr = Avg4(hrPrev, xrPrev, hr, xr);
        __m128i c = cPrev;
        // At j = 16 no cur row 16 is loaded; that pair only serves output row 15 below.
        if (j < 16) {  // output row j: the pair (j - 1, j) lies above its centre
            c = load(cur + j * stride);
            acc[0] = _mm_add_epi64(acc[0], _mm_sad_epu8(dl, c));
            acc[1] = _mm_add_epi64(acc[1], _mm_sad_epu8(v, c));
            acc[2] = _mm_add_epi64(acc[2], _mm_sad_epu8(dr, c));
            acc[3] = _mm_add_epi64(acc[3], _mm_sad_epu8(hl, c));
            acc[4] = _mm_add_epi64(acc[4], _mm_sad_epu8(hr, c));
        }
        // At j = 0 there is no output row -1, so the pair (-1, 0) serves only the above-centre
        // sums.
        if (j > 0) {  // output row j - 1: the same pair lies below its centre
            acc[5] = _mm_add_epi64(acc[5], _mm_sad_epu8(dl, cPrev));
            acc[6] = _mm_add_epi64(acc[6], _mm_sad_epu8(v, cPrev));
            acc[7] = _mm_add_epi64(acc[7], _mm_sad_epu8(dr, cPrev));
        }
        cPrev = c;
        mPrev = m;
        hlPrev = hl;
        xlPrev = xl;
        hrPrev = hr;
        xrPrev = xr;
    }
    for (int i = 0; i < 8; ++i)
        out[i] = uint32_t(_mm_cvtsi128_si32(acc[i]) + _mm_cvtsi128_si32(_mm_srli_si128(acc[i], 8)));
}

// For Size 8 only the low 8 bytes are loaded and the upper half is zero. The averages over those
// zero bytes are never stored.
template <int Size>
inline __m128i LoadRow(const uint8_t* p) {
    if constexpr (Size == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int Size>
inline void StoreRow(uint8_t* p, __m128i v) {
    if constexpr (Size == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Builds the prediction block from src with the same rounding as the SAD kernels: avg rounds up,
// and Avg4 gives (a + b + c + d + 2) >> 2. Any non-zero halfX or halfY counts as set. With
// half-pels, Size + 1 rows or columns of src are read.
template <int Size>
void PredictSse2T(const uint8_t* src, uint8_t* dst, int stride, int halfX, int halfY) {
    if (halfX && halfY) {
        __m128i a = LoadRow<Size>(src), b = LoadRow<Size>(src + 1);
        __m128i t0 = _mm_avg_epu8(a, b), x0 = _mm_xor_si128(a, b);
        for (int y = 0; y < Size; ++y, src += stride, dst += stride) {
            a = LoadRow<Size>(src + stride);
            b = LoadRow<Size>(src + stride + 1);
            const __m128i t1 = _mm_avg_epu8(a, b), x1 = _mm_xor_si128(a, b);
            StoreRow<Size>(dst, Avg4(t0, x0, t1, x1));
            t0 = t1;
            x0 = x1;
        }
    } else if (halfX) {
        for (int y = 0; y < Size; ++y, src += stride, dst += stride)
            StoreRow<Size>(dst, _mm_avg_epu8(LoadRow<Size>(src), LoadRow<Size>(src + 1)));
    } else if (halfY) {
        for (int y = 0; y < Size; ++y, src += stride, dst += stride)
            StoreRow<Size>(dst, _mm_avg_epu8(LoadRow<Size>(src), LoadRow<Size>(src + stride)));
    } else {
        for (int y = 0; y < Size; ++y, src += stride, dst += stride) StoreRow<Size>(dst, LoadRow<Size>(src));
    }
}

// Any size other than 16 takes the 8x8 path.
void PredictSse2(const uint8_t* src, uint8_t* dst, int stride, int size, int halfX, int halfY) {
    if (size == 16)
        PredictSse2T<16>(src, dst, stride, halfX, halfY);
    else
        PredictSse2T<8>(src, dst, stride, halfX, halfY);
}

// Writes src - pred as 64 int16 values in row-major order, each in -255..255. It returns the SAD
// of the same bytes.
int Residual8x8Sse2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (int y = 0; y < 8; ++y, src += stride, pred += stride) {
        const __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        const __m128i b8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pred));
        const __m128i r = _mm_sub_epi16(_mm_unpacklo_epi8(a8, zero), _mm_unpacklo_epi8(b8, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * y), r);
        sum = _mm_add_epi64(sum, _mm_sad_epu8(a8, b8));
    }
    // The high 64 bits of both loads are zero, so the upper SAD half is zero and only the low half
    // is read.
    return _mm_cvtsi128_si32(sum);
}

// Columns 0-7 go to out[0..63] and columns 8-15 to out[64..127], each as a row-major 8x8 block.
int Residual16x8Sse2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;  // the left block's in the low half, the right's in the high
    for (int y = 0; y < 8; ++y, src += stride, pred += stride) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pred));
        const __m128i l = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i r = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * y), l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * y), r);
        sum = _mm_add_epi64(sum, _mm_sad_epu8(a, b));
    }
    // Each half's SAD is at most 64 x 255 = 16320, so both fit 16 bits. For example, a left sum of
    // 300 and a right sum of 5 return 300 | 5 << 16 = 327980.
    return _mm_cvtsi128_si32(sum) | _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)) << 16;
}

// Transposes eight rows of eight int16 values in place, so r[i] ends up holding column i. The
// three interleaving stages move 16-, 32- and then 64-bit pieces.
inline void Transpose8x8(__m128i r[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// One pass over eight rows: out[k] = round(sum_n c[k][n] * in[n] >> shift),
// eight columns at a time.
template <int Shift>
inline void FdctPassSse2(const __m128i in[8], __m128i out[8], const FdctHalfPairs& c) {
    // in[n] holds row n for eight lanes at once, so the pass transforms along the row index. Sums
    // fold rows n and 7 - n for the even outputs, and differences fold them for the odd outputs.
    // Interleaving two folded rows lets one _mm_madd_epi16 form s0 x c_lo + s1 x c_hi per lane.
    __m128i lo[2][2], hi[2][2];  // [even sums | odd differences][pair]
    for (int p = 0; p < 2; ++p) {
        const __m128i s0 = _mm_add_epi16(in[2 * p], in[7 - 2 * p]);
        const __m128i s1 = _mm_add_epi16(in[2 * p + 1], in[6 - 2 * p]);
        const __m128i d0 = _mm_sub_epi16(in[2 * p], in[7 - 2 * p]);
        const __m128i d1 = _mm_sub_epi16(in[2 * p + 1], in[6 - 2 * p]);
        lo[0][p] = _mm_unpacklo_epi16(s0, s1);
        hi[0][p] = _mm_unpackhi_epi16(s0, s1);
        lo[1][p] = _mm_unpacklo_epi16(d0, d1);
        hi[1][p] = _mm_unpackhi_epi16(d0, d1);
    }
    // Adds half of 2^Shift before the arithmetic shift, so results round half up. _mm_packs_epi32
    // then saturates them to int16.
    const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
    for (int k = 0; k < 8; ++k) {
        const int odd = k & 1;
        // Each pair[k][i] is broadcast as one 32-bit value: its low 16 bits multiply the first row
        // of the interleaved pair and its high 16 bits the second.
        const __m128i c0 = _mm_set1_epi32(c.pair[k][0]), c1 = _mm_set1_epi32(c.pair[k][1]);
        const __m128i sl = _mm_add_epi32(_mm_add_epi32(round, _mm_madd_epi16(lo[odd][0], c0)), _mm_madd_epi16(lo[odd][1], c1));
        const __m128i sh = _mm_add_epi32(_mm_add_epi32(round, _mm_madd_epi16(hi[odd][0], c0)), _mm_madd_epi16(hi[odd][1], c1));
        out[k] = _mm_packs_epi32(_mm_srai_epi32(sl, Shift), _mm_srai_epi32(sh, Shift));
    }
}

void FdctSse2(int16_t* block) {
    // The first pass runs along the rows and the second, after the transpose, along the columns.
    // The final transpose restores row-major order in place.
    const FdctHalfPairs& c = FdctHalf();
    __m128i r[8], t[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    FdctPassSse2<kFdctShift1>(r, t, c);
    Transpose8x8(t);
    FdctPassSse2<kFdctShift2>(t, r, c);
    Transpose8x8(r);
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), r[i]);
}

// Transforms two consecutive 8x8 blocks, the layout that Residual16x8Sse2 writes.
void FdctPairSse2(int16_t* blocks) {
    FdctSse2(blocks);
    FdctSse2(blocks + 64);
}

// Eight results rounded to nearest even (as nearbyint in the plain kernel),
// saturated to -256..255 and added to a row of the prediction.
inline void AddIdctRow(uint8_t* dst, __m128 a0, __m128 a1) {
    // _mm_cvtps_epi32 follows the current MXCSR rounding mode. Its default is round to nearest
    // even. _mm_packs_epi32 saturates to int16 before the -256..255 clamp.
    __m128i r = _mm_packs_epi32(_mm_cvtps_epi32(a0), _mm_cvtps_epi32(a1));
    r = _mm_min_epi16(_mm_max_epi16(r, _mm_set1_epi16(-256)), _mm_set1_epi16(255));
    const __m128i pred = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), _mm_setzero_si128());
    const __m128i sum = _mm_add_epi16(pred, r);
    // The prediction is widened to 16 bits before the add. _mm_packus_epi16 then saturates each
    // sum to 0..255.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
}

// The butterfly on four rows (then four columns) per vector: the columns of
// the coefficients in two halves of four rows, transformed, turned in 4x4
// blocks, transformed again.
void IdctAddSse2(const int16_t* coef, uint8_t* dst, int stride) {
    __m128i r[8];
    // Loads the coefficients as row-major rows: r[u] holds row u.
    for (int u = 0; u < 8; ++u) r[u] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * u));
    Transpose8x8(r);  // r[v]: column v, a lane per row
    __m128 lo[8], hi[8];
    for (int v = 0; v < 8; ++v) {
        // Interleaving a vector with itself puts each int16 in the top half of a 32-bit lane, and
        // the arithmetic shift by 16 sign-extends it. For example, -3 (0xFFFD) becomes 0xFFFDFFFD,
        // which shifts to -3.
        lo[v] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(r[v], r[v]), 16));
        hi[v] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(r[v], r[v]), 16));
    }
    // Each Idct8 transforms across its eight vectors for four lanes. Here that runs along the
    // column index, once for rows 0-3 and once for rows 4-7.
    Idct8(lo);
    Idct8(hi);
    // lo[x] holds rows 0-3 at column x, hi[x] rows 4-7: turned into rows
    // of columns 0-3 (left) and 4-7 (right).
    __m128 left[8] = {lo[0], lo[1], lo[2], lo[3], hi[0], hi[1], hi[2], hi[3]};
    __m128 right[8] = {lo[4], lo[5], lo[6], lo[7], hi[4], hi[5], hi[6], hi[7]};
    // After the 4x4 transposes, left[y] holds row y at columns 0-3 and right[y] holds row y at
    // columns 4-7. The next Idct8 calls therefore transform down the columns.
    _MM_TRANSPOSE4_PS(left[0], left[1], left[2], left[3]);
    _MM_TRANSPOSE4_PS(left[4], left[5], left[6], left[7]);
    _MM_TRANSPOSE4_PS(right[0], right[1], right[2], right[3]);
    _MM_TRANSPOSE4_PS(right[4], right[5], right[6], right[7]);
    Idct8(left);
    Idct8(right);
    for (int y = 0; y < 8; ++y, dst += stride) AddIdctRow(dst, left[y], right[y]);
}

// (t * r) >> Shift for four unsigned 32-bit lanes, through 64-bit products.
template <int Shift>
inline __m128i MulShift(__m128i t, __m128i r) {
    // _mm_mul_epu32 multiplies only lanes 0 and 2 into 64-bit products. Shifting t and r right by
    // 32 brings lanes 1 and 3 into those positions. Each result keeps the low 32 bits of its
    // shifted product.
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(t, r), Shift);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(t, 32), _mm_srli_epi64(r, 32)), Shift);
    const __m128i mask = _mm_set_epi32(0, -1, 0, -1);
    return _mm_or_si128(_mm_and_si128(even, mask), _mm_slli_epi64(odd, 32));
}

// Bits of the non-zero 16-bit lanes of q.
inline uint64_t NonZeroBits(__m128i q) {
    // Zero lanes compare to 0xFFFF. Packing gives one byte per lane, in both halves, so the mask
    // keeps bits 0-7. Inverting leaves bit i set where lane i is non-zero.
    const __m128i z = _mm_cmpeq_epi16(q, _mm_setzero_si128());
    return uint64_t(~_mm_movemask_epi8(_mm_packs_epi16(z, z)) & 0xFF);
}

// Per coefficient, with a = |F|: q = (32a + (3 x product) / 4) x recip >> 18, capped at kMaxLevel,
// and F's sign is restored. Bit i of the returned mask is set when block[i] ends non-zero. For
// example, product 16 gives the offset (16 + 32) >> 2 = 12.
uint64_t QuantIntraSse2(int16_t* block, const uint16_t* product, const uint32_t* recip) {
    const __m128i zero = _mm_setzero_si128(), maxLevel = _mm_set1_epi16(kMaxLevel);
    uint64_t mask = 0;
    for (int k = 0; k < 64; k += 8) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i sign = _mm_srai_epi16(f, 15);
        // Absolute value as (f ^ sign) - sign, where sign is all ones for negative lanes.
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(f, sign), sign);
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(product + k));
        const __m128i plo = _mm_unpacklo_epi16(p, zero), phi = _mm_unpackhi_epi16(p, zero);
        const __m128i clo = _mm_srli_epi32(_mm_add_epi32(plo, _mm_slli_epi32(plo, 1)), 2);
        const __m128i chi = _mm_srli_epi32(_mm_add_epi32(phi, _mm_slli_epi32(phi, 1)), 2);
        const __m128i tlo = _mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(a, zero), 5), clo);
        const __m128i thi = _mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(a, zero), 5), chi);
        const __m128i qlo = MulShift<18>(tlo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(recip + k)));
        const __m128i qhi = MulShift<18>(thi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(recip + k + 4)));
        __m128i q = _mm_min_epi16(_mm_packs_epi32(qlo, qhi), maxLevel);
        mask |= NonZeroBits(q) << k;
        // The same identity puts back F's sign; a zero level stays zero.
        q = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), q);
    }
    return mask;
}

// Per coefficient: q = (16|F| + weight / 2) x recip >> 17, capped at kMaxLevel, and F's sign is
// restored. The returned mask has the same layout as the intra one.
uint64_t QuantNonIntraSse2(int16_t* block, const uint16_t* weight, const uint32_t* recip,
                           const uint16_t* firstNonZero) {
    const __m128i zero = _mm_setzero_si128(), maxLevel = _mm_set1_epi16(kMaxLevel);
    // Most residual blocks quantise to nothing: compare |F| with the first
    // non-zero magnitude before any multiplication.
    __m128i big = zero;
    for (int k = 0; k < 64; k += 8) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i sign = _mm_srai_epi16(f, 15);
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(f, sign), sign);
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(firstNonZero + k));
        // a >= t  <=>  max(a, t) == a (both 0..32767)
        big = _mm_or_si128(big, _mm_cmpeq_epi16(_mm_max_epi16(a, t), a));
    }
    // A zero movemask means every |F| is below its firstNonZero entry. The block is then cleared
    // and the mask is 0, with no multiplications.
    if (_mm_movemask_epi8(big) == 0) {
        for (int k = 0; k < 64; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), zero);
        return 0;
    }
    uint64_t mask = 0;
    for (int k = 0; k < 64; k += 8) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i sign = _mm_srai_epi16(f, 15);
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(f, sign), sign);
        // Halving the weight turns it into the rounding offset added to 16|F|.
        const __m128i w = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + k)), 1);
        const __m128i tlo = _mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(a, zero), 4), _mm_unpacklo_epi16(w, zero));
        const __m128i thi = _mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(a, zero), 4), _mm_unpackhi_epi16(w, zero));
        const __m128i qlo = MulShift<17>(tlo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(recip + k)));
        const __m128i qhi = MulShift<17>(thi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(recip + k + 4)));
        __m128i q = _mm_min_epi16(_mm_packs_epi32(qlo, qhi), maxLevel);
        mask |= NonZeroBits(q) << k;
        q = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), q);
    }
    return mask;
}

// |level| x product, 16 x 16 -> 32 bits, shifted right and limited to 2048
// (the products are never negative); SignAndSaturate then gives -2048..2047.
template <int Shift>
inline __m128i ScaleLevels(__m128i a, __m128i p) {
    // _mm_mullo_epi16 and _mm_mulhi_epu16 give the low and high 16 bits of each unsigned product.
    // Interleaving them rebuilds the 32-bit products in lane order. For example, a = 10, p = 400
    // and Shift 4 give 4000 >> 4 = 250.
    const __m128i lo = _mm_mullo_epi16(a, p), hi = _mm_mulhi_epu16(a, p);
    const __m128i v0 = _mm_srli_epi32(_mm_unpacklo_epi16(lo, hi), Shift);
    const __m128i v1 = _mm_srli_epi32(_mm_unpackhi_epi16(lo, hi), Shift);
    return _mm_min_epi16(_mm_packs_epi32(v0, v1), _mm_set1_epi16(2048));
}

inline __m128i SignAndSaturate(__m128i v, __m128i sign) {
    // The capped 2048 becomes -2048 for negative lanes and 2047 for positive ones.
    return _mm_min_epi16(_mm_sub_epi16(_mm_xor_si128(v, sign), sign), _mm_set1_epi16(2047));
}

// Mismatch control from the XOR of all results.
inline void FinishDequant(int16_t* block, __m128i parity) {
    // Bit 0 of each parity lane is the parity of that lane's column of results. Shifting left by
    // 15 moves it to the top bit of the lane's high byte, so the mask passed on has bit 2i + 1 set
    // for each odd lane i and all even bits clear.
    MismatchControl(block, unsigned(_mm_movemask_epi8(_mm_slli_epi16(parity, 15))));
}

void DequantIntraSse2(int16_t* block, const uint16_t* product) {
    // The DC value does not use product: it is 4 x level, clamped. For example, a level of 600
    // gives 2400, which clamps to 2047.
    const int dc = std::clamp(4 * block[0], -2048, 2047);
    __m128i parity = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 8) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i sign = _mm_srai_epi16(q, 15);
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(product + k));
        __m128i v = SignAndSaturate(ScaleLevels<4>(a, p), sign);
        // Lane 0 is replaced after scaling, so the DC value also enters the parity.
        if (k == 0) v = _mm_insert_epi16(v, dc, 0);
        parity = _mm_xor_si128(parity, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), v);
    }
    FinishDequant(block, parity);
}

void DequantNonIntraSse2(int16_t* block, const uint16_t* product, uint64_t levels) {
    // When FewLevels accepts levels, the block goes to DequantiseNonIntra instead and that result
    // is returned.
    if (FewLevels(levels)) return DequantiseNonIntra(block, product, levels);
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    __m128i parity = zero;
    for (int k = 0; k < 64; k += 8) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i sign = _mm_srai_epi16(q, 15);
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(product + k));
        // (2|QF| + 1) q W / 32 where QF is not zero.
        __m128i v = ScaleLevels<5>(_mm_add_epi16(_mm_add_epi16(a, a), one), p);
        // Lanes where q is zero would otherwise give p >> 5 from 2 x 0 + 1, so they are masked to
        // zero before the sign is restored.
        v = SignAndSaturate(_mm_andnot_si128(_mm_cmpeq_epi16(q, zero), v), sign);
        parity = _mm_xor_si128(parity, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), v);
    }
    FinishDequant(block, parity);
}

}  // namespace lumivale::mpeg2_kernels
