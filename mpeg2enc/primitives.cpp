#include "mpeg2enc/primitives.h"

#include "mpeg2enc/quant_tables.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lumivale {

namespace {

// ---------------------------------------------------------------------------
// Shared constants.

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
const FdctTable& Fdct() {
    static const FdctTable t;
    return t;
}

// The column pass keeps 3 fractional bits; the row pass removes them.
constexpr int kFdctShift1 = 10, kFdctShift2 = 16;

// IDCT basis in single precision, the same values for every kernel. Single
// precision is far inside the accuracy a decoder's IDCT must keep, and twice
// as many sums fit a vector register as in double.
struct IdctTable {
    alignas(32) float k[8][8];  // k[u][x] = c(u)/2 cos((2x + 1) u pi / 16)
    IdctTable() {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) {
                const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
                k[u][x] = float(cu / 2.0 * std::cos((2 * x + 1) * u * M_PI / 16.0));
            }
    }
};
const IdctTable& Idct() {
    static const IdctTable t;
    return t;
}

constexpr int kMaxLevel = 2047;  // the largest level an escape can carry

inline uint8_t Clip8(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// ---------------------------------------------------------------------------
// Plain kernels.

uint32_t Sad16C(const uint8_t* ref, const uint8_t* cur, int stride) {
    uint32_t s = 0;
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride)
        for (int x = 0; x < 16; ++x) s += uint32_t(std::abs(int(ref[x]) - int(cur[x])));
    return s;
}

uint32_t Sad16HalfXC(const uint8_t* ref, const uint8_t* cur, int stride) {
    uint32_t s = 0;
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride)
        for (int x = 0; x < 16; ++x)
            s += uint32_t(std::abs(((ref[x] + ref[x + 1] + 1) >> 1) - int(cur[x])));
    return s;
}

uint32_t Sad16HalfYC(const uint8_t* ref, const uint8_t* cur, int stride) {
    uint32_t s = 0;
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride)
        for (int x = 0; x < 16; ++x)
            s += uint32_t(std::abs(((ref[x] + ref[x + stride] + 1) >> 1) - int(cur[x])));
    return s;
}

uint32_t Sad16HalfXYC(const uint8_t* ref, const uint8_t* cur, int stride) {
    uint32_t s = 0;
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride)
        for (int x = 0; x < 16; ++x)
            s += uint32_t(std::abs(((ref[x] + ref[x + 1] + ref[x + stride] + ref[x + stride + 1] + 2) >> 2) -
                                   int(cur[x])));
    return s;
}

uint32_t Deviation16C(const uint8_t* p, int stride) {
    uint32_t sum = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) sum += p[y * stride + x];
    const int mean = int(sum / 256);
    uint32_t dev = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) dev += uint32_t(std::abs(int(p[y * stride + x]) - mean));
    return dev;
}

void Sad16HalfRingC(const uint8_t* p, const uint8_t* cur, int stride, uint32_t out[8]) {
    static constexpr int kX[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, kY[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        const uint8_t* q = p + (kY[i] < 0 ? -stride : 0) + (kX[i] < 0 ? -1 : 0);
        out[i] = kX[i] && kY[i] ? Sad16HalfXYC(q, cur, stride)
                 : kX[i]        ? Sad16HalfXC(q, cur, stride)
                                : Sad16HalfYC(q, cur, stride);
    }
}

void PredictC(const uint8_t* src, uint8_t* dst, int stride, int size, int halfX, int halfY) {
    for (int y = 0; y < size; ++y, src += stride, dst += stride)
        for (int x = 0; x < size; ++x) {
            if (halfX && halfY)
                dst[x] = uint8_t((src[x] + src[x + 1] + src[x + stride] + src[x + stride + 1] + 2) >> 2);
            else if (halfX)
                dst[x] = uint8_t((src[x] + src[x + 1] + 1) >> 1);
            else if (halfY)
                dst[x] = uint8_t((src[x] + src[x + stride] + 1) >> 1);
            else
                dst[x] = src[x];
        }
}

int Residual8x8C(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    int any = 0;
    for (int y = 0; y < 8; ++y, src += stride, pred += stride)
        for (int x = 0; x < 8; ++x) {
            const int r = src[x] - pred[x];
            out[y * 8 + x] = int16_t(r);
            any |= r;
        }
    return any != 0;
}

int Residual16x8C(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    return Residual8x8C(src, pred, stride, out) | Residual8x8C(src + 8, pred + 8, stride, out + 64) << 1;
}

void FdctC(int16_t* block) {
    const auto& t = Fdct().c;
    int16_t tmp[64];
    for (int k = 0; k < 8; ++k)
        for (int x = 0; x < 8; ++x) {
            int32_t s = 0;
            for (int n = 0; n < 8; ++n) s += int32_t(t[k][n]) * block[n * 8 + x];
            s = (s + (1 << (kFdctShift1 - 1))) >> kFdctShift1;
            tmp[k * 8 + x] = int16_t(std::clamp(s, -32768, 32767));
        }
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            int32_t s = 0;
            for (int x = 0; x < 8; ++x) s += int32_t(t[u][x]) * tmp[y * 8 + x];
            s = (s + (1 << (kFdctShift2 - 1))) >> kFdctShift2;
            block[y * 8 + u] = int16_t(std::clamp(s, -32768, 32767));
        }
}

void FdctPairC(int16_t* blocks) {
    FdctC(blocks);
    FdctC(blocks + 64);
}

inline int IdctOut(float v, int pred) {
    int r = int(std::nearbyint(v));  // ties to even in the default rounding mode
    r = std::clamp(r, -256, 255);
    return Clip8(pred + r);
}

// Only rows and coefficients that are non-zero contribute: adding 0 * k
// changes no sum. Every kernel forms the same products and adds them in the
// same order (no fused multiply-add), so all give the same bytes.
void IdctAddC(const int16_t* coef, uint64_t mask, uint8_t* dst, int stride) {
    const auto& K = Idct().k;
    float tmp[8][8];
    int rows[8], nrows = 0;
    for (int u = 0; u < 8; ++u) {
        unsigned bits = unsigned(mask >> (8 * u)) & 0xFF;
        if (!bits) continue;
        for (int x = 0; x < 8; ++x) tmp[nrows][x] = 0.0f;
        for (; bits; bits &= bits - 1) {
            const int v = __builtin_ctz(bits);
            const float fd = coef[u * 8 + v];
            for (int x = 0; x < 8; ++x) tmp[nrows][x] = tmp[nrows][x] + fd * K[v][x];
        }
        rows[nrows++] = u;
    }
    for (int y = 0; y < 8; ++y, dst += stride) {
        float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < nrows; ++i) {
            const float ky = K[rows[i]][y];
            for (int x = 0; x < 8; ++x) acc[x] = acc[x] + ky * tmp[i][x];
        }
        for (int x = 0; x < 8; ++x) dst[x] = uint8_t(IdctOut(acc[x], dst[x]));
    }
}

uint64_t QuantIntraC(int16_t* block, const uint16_t* product, const uint32_t* recip) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        const int f = block[k];
        const uint32_t a = uint32_t(f < 0 ? -f : f);
        const uint64_t t = uint64_t(32 * a + ((3u * product[k]) >> 2));
        const int q = int(std::min<uint64_t>((t * recip[k]) >> 18, kMaxLevel));
        block[k] = int16_t(f < 0 ? -q : q);
        mask |= uint64_t(q != 0) << k;
    }
    return mask;
}

uint64_t QuantNonIntraC(int16_t* block, const uint16_t* weight, const uint32_t* recip, const uint16_t*) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        const int f = block[k];
        const uint32_t a = uint32_t(f < 0 ? -f : f);
        const uint64_t t = uint64_t(16 * a + (weight[k] >> 1u));
        const int q = int(std::min<uint64_t>((t * recip[k]) >> 17, kMaxLevel));
        block[k] = int16_t(f < 0 ? -q : q);
        mask |= uint64_t(q != 0) << k;
    }
    return mask;
}

void RgbRowPairC(const uint8_t* top, const uint8_t* bottom, int bpp, int redFirst, uint8_t* yTop,
                 uint8_t* yBottom, uint8_t* cb, uint8_t* cr, int width) {
    const int ri = redFirst ? 0 : 2, bi = redFirst ? 2 : 0;
    for (int x = 0; x < width; x += 2) {
        int sr = 0, sg = 0, sb = 0;
        for (int dy = 0; dy < 2; ++dy) {
            const uint8_t* row = dy ? bottom : top;
            uint8_t* yrow = dy ? yBottom : yTop;
            for (int dx = 0; dx < 2; ++dx) {
                const uint8_t* p = row + (x + dx) * bpp;
                const int r = p[ri], g = p[1], b = p[bi];
                yrow[x + dx] = uint8_t(((66 * r + 129 * g + 25 * b) >> 8) + 16);
                sr += r;
                sg += g;
                sb += b;
            }
        }
        cb[x / 2] = uint8_t(((-38 * sr - 74 * sg + 112 * sb) >> 10) + 128);
        cr[x / 2] = uint8_t(((112 * sr - 94 * sg - 18 * sb) >> 10) + 128);
    }
}

void MixRowsC(const uint8_t* r0, const uint8_t* r1, int wy, uint16_t* out, int bytes) {
    const int wy0 = 256 - wy;
    for (int k = 0; k < bytes; ++k) out[k] = uint16_t(r0[k] * wy0 + r1[k] * wy);
}

void MixColumnsC(const uint16_t* m, const int* ix0, const int* ix1, const int* wx, uint8_t* dst, int width) {
    for (int i = 0; i < width; ++i, dst += 4) {
        const uint32_t w = uint32_t(wx[i]), w0 = 256 - w;
        const uint16_t* p0 = m + ix0[i];
        const uint16_t* p1 = m + ix1[i];
        for (int c = 0; c < 3; ++c) dst[c] = uint8_t((p0[c] * w0 + p1[c] * w) >> 16);
    }
}

void ShrinkRowC(const uint8_t* src, int, const int32_t* left, const uint8_t* pick, const int16_t* weight,
                int groups, uint16_t* out) {
    for (int g = 0; g < groups; ++g) {
        const uint8_t* s = src + left[g];
        const uint8_t* p = pick + 16 * g;
        const int16_t* w = weight + 32 * (g / 2) + 8 * (g % 2);
        for (int j = 0; j < 4; ++j) {
            int32_t sum = 64;
            for (int k : {2 * j, 2 * j + 1}) sum += s[p[k]] * w[k] + s[p[8 + k]] * w[16 + k];
            out[4 * g + j] = uint16_t(sum >> 7);
        }
    }
}

void ShrinkColumnsC(const uint16_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width) {
    for (int i = 0; i < width; ++i) {
        int32_t sum = 1 << 20;
        for (int t = 0; t < 4; ++t) sum += int32_t(rows[t][i]) * weight[t];
        dst[i] = Clip8(sum >> 21);
    }
}

// ---------------------------------------------------------------------------
// SSE2 kernels.

uint32_t Sad16Sse2(const uint8_t* ref, const uint8_t* cur, int stride) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(r, c));
    }
    return uint32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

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
    const __m128i fix = _mm_and_si128(_mm_and_si128(_mm_xor_si128(t1, t2), _mm_or_si128(x1, x2)), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(t1, t2), fix);
}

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
    __m128i rows[16];
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y) {
        rows[y] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + y * stride));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(rows[y], _mm_setzero_si128()));
    }
    const uint32_t sum = uint32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
    const __m128i mean = _mm_set1_epi8(char(sum / 256));
    acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y) acc = _mm_add_epi64(acc, _mm_sad_epu8(rows[y], mean));
    return uint32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// All eight in one pass: each reference row's horizontal averages serve
// three output rows, and each pair of rows' vertical and diagonal averages
// serves the output rows above and below them.
void Sad16HalfRingSse2(const uint8_t* p, const uint8_t* cur, int stride, uint32_t out[8]) {
    auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    __m128i acc[8];
    for (auto& a : acc) a = _mm_setzero_si128();
    const uint8_t* row = p - stride;
    __m128i l = load(row - 1), m = load(row), r = load(row + 1);
    __m128i mPrev = m, hlPrev = _mm_avg_epu8(l, m), xlPrev = _mm_xor_si128(l, m);
    __m128i hrPrev = _mm_avg_epu8(m, r), xrPrev = _mm_xor_si128(m, r);
    __m128i cPrev = _mm_setzero_si128();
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
        if (j < 16) {  // output row j: the pair (j - 1, j) lies above its centre
            c = load(cur + j * stride);
            acc[0] = _mm_add_epi64(acc[0], _mm_sad_epu8(dl, c));
            acc[1] = _mm_add_epi64(acc[1], _mm_sad_epu8(v, c));
            acc[2] = _mm_add_epi64(acc[2], _mm_sad_epu8(dr, c));
            acc[3] = _mm_add_epi64(acc[3], _mm_sad_epu8(hl, c));
            acc[4] = _mm_add_epi64(acc[4], _mm_sad_epu8(hr, c));
        }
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

void PredictSse2(const uint8_t* src, uint8_t* dst, int stride, int size, int halfX, int halfY) {
    if (size == 16)
        PredictSse2T<16>(src, dst, stride, halfX, halfY);
    else
        PredictSse2T<8>(src, dst, stride, halfX, halfY);
}

int Residual8x8Sse2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero;
    for (int y = 0; y < 8; ++y, src += stride, pred += stride) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pred)), zero);
        const __m128i r = _mm_sub_epi16(a, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * y), r);
        any = _mm_or_si128(any, r);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) != 0xFFFF;
}

int Residual16x8Sse2(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i anyL = zero, anyR = zero;
    for (int y = 0; y < 8; ++y, src += stride, pred += stride) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pred));
        const __m128i l = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i r = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * y), l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * y), r);
        anyL = _mm_or_si128(anyL, l);
        anyR = _mm_or_si128(anyR, r);
    }
    return (_mm_movemask_epi8(_mm_cmpeq_epi16(anyL, zero)) != 0xFFFF ? 1 : 0) |
           (_mm_movemask_epi8(_mm_cmpeq_epi16(anyR, zero)) != 0xFFFF ? 2 : 0);
}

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
const FdctHalfPairs& FdctHalf() {
    static const FdctHalfPairs c;
    return c;
}

// One pass over eight rows: out[k] = round(sum_n c[k][n] * in[n] >> shift),
// eight columns at a time.
template <int Shift>
inline void FdctPassSse2(const __m128i in[8], __m128i out[8], const FdctHalfPairs& c) {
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
    const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
    for (int k = 0; k < 8; ++k) {
        const int odd = k & 1;
        const __m128i c0 = _mm_set1_epi32(c.pair[k][0]), c1 = _mm_set1_epi32(c.pair[k][1]);
        const __m128i sl = _mm_add_epi32(_mm_add_epi32(round, _mm_madd_epi16(lo[odd][0], c0)), _mm_madd_epi16(lo[odd][1], c1));
        const __m128i sh = _mm_add_epi32(_mm_add_epi32(round, _mm_madd_epi16(hi[odd][0], c0)), _mm_madd_epi16(hi[odd][1], c1));
        out[k] = _mm_packs_epi32(_mm_srai_epi32(sl, Shift), _mm_srai_epi32(sh, Shift));
    }
}

void FdctSse2(int16_t* block) {
    const FdctHalfPairs& c = FdctHalf();
    __m128i r[8], t[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    FdctPassSse2<kFdctShift1>(r, t, c);
    Transpose8x8(t);
    FdctPassSse2<kFdctShift2>(t, r, c);
    Transpose8x8(r);
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), r[i]);
}

void IdctAddSse2(const int16_t* coef, uint64_t mask, uint8_t* dst, int stride) {
    const auto& K = Idct().k;
    __m128 tmp[8][2];
    int rows[8], nrows = 0;
    for (int u = 0; u < 8; ++u) {
        unsigned bits = unsigned(mask >> (8 * u)) & 0xFF;
        if (!bits) continue;
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
        for (; bits; bits &= bits - 1) {
            const int v = __builtin_ctz(bits);
            const __m128 fd = _mm_set1_ps(float(coef[u * 8 + v]));
            a0 = _mm_add_ps(a0, _mm_mul_ps(fd, _mm_load_ps(&K[v][0])));
            a1 = _mm_add_ps(a1, _mm_mul_ps(fd, _mm_load_ps(&K[v][4])));
        }
        tmp[nrows][0] = a0;
        tmp[nrows][1] = a1;
        rows[nrows++] = u;
    }
    const __m128i lo = _mm_set1_epi16(-256), hi = _mm_set1_epi16(255);
    for (int y = 0; y < 8; ++y, dst += stride) {
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
        for (int i = 0; i < nrows; ++i) {
            const __m128 ky = _mm_set1_ps(K[rows[i]][y]);
            a0 = _mm_add_ps(a0, _mm_mul_ps(ky, tmp[i][0]));
            a1 = _mm_add_ps(a1, _mm_mul_ps(ky, tmp[i][1]));
        }
        // cvtps rounds to nearest even, as nearbyint does in the plain kernel.
        __m128i r = _mm_packs_epi32(_mm_cvtps_epi32(a0), _mm_cvtps_epi32(a1));
        r = _mm_min_epi16(_mm_max_epi16(r, lo), hi);
        const __m128i pred = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)),
                                               _mm_setzero_si128());
        const __m128i sum = _mm_add_epi16(pred, r);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
    }
}

// (t * r) >> Shift for four unsigned 32-bit lanes, through 64-bit products.
template <int Shift>
inline __m128i MulShift(__m128i t, __m128i r) {
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(t, r), Shift);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(t, 32), _mm_srli_epi64(r, 32)), Shift);
    const __m128i mask = _mm_set_epi32(0, -1, 0, -1);
    return _mm_or_si128(_mm_and_si128(even, mask), _mm_slli_epi64(odd, 32));
}

// Bits of the non-zero 16-bit lanes of q.
inline uint64_t NonZeroBits(__m128i q) {
    const __m128i z = _mm_cmpeq_epi16(q, _mm_setzero_si128());
    return uint64_t(~_mm_movemask_epi8(_mm_packs_epi16(z, z)) & 0xFF);
}

uint64_t QuantIntraSse2(int16_t* block, const uint16_t* product, const uint32_t* recip) {
    const __m128i zero = _mm_setzero_si128(), maxLevel = _mm_set1_epi16(kMaxLevel);
    uint64_t mask = 0;
    for (int k = 0; k < 64; k += 8) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i sign = _mm_srai_epi16(f, 15);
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
        q = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), q);
    }
    return mask;
}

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
    if (_mm_movemask_epi8(big) == 0) {
        for (int k = 0; k < 64; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), zero);
        return 0;
    }
    uint64_t mask = 0;
    for (int k = 0; k < 64; k += 8) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i sign = _mm_srai_epi16(f, 15);
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(f, sign), sign);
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
    const __m128i lo = _mm_mullo_epi16(a, p), hi = _mm_mulhi_epu16(a, p);
    const __m128i v0 = _mm_srli_epi32(_mm_unpacklo_epi16(lo, hi), Shift);
    const __m128i v1 = _mm_srli_epi32(_mm_unpackhi_epi16(lo, hi), Shift);
    return _mm_min_epi16(_mm_packs_epi32(v0, v1), _mm_set1_epi16(2048));
}
inline __m128i SignAndSaturate(__m128i v, __m128i sign) {
    return _mm_min_epi16(_mm_sub_epi16(_mm_xor_si128(v, sign), sign), _mm_set1_epi16(2047));
}

// Mismatch control from the XOR of all results (its low bit is the parity of
// their sum), then the mask of non-zero results.
inline uint64_t FinishDequant(int16_t* block, __m128i parity) {
    // (Folded by hand: without the popcnt instruction in the baseline, the
    // built-in is a library call.)
    unsigned m = unsigned(_mm_movemask_epi8(_mm_slli_epi16(parity, 15))) & 0xAAAAu;
    m ^= m >> 8;
    m ^= m >> 4;
    m ^= m >> 2;
    m ^= m >> 1;
    const int odd = int(m & 1);
    if (!odd) block[63] = int16_t(block[63] ^ 1);
    uint64_t mask = 0;
    for (int k = 0; k < 64; k += 8)
        mask |= NonZeroBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k))) << k;
    return mask;
}

uint64_t DequantIntraSse2(int16_t* block, const uint16_t* product) {
    const int dc = std::clamp(4 * block[0], -2048, 2047);
    __m128i parity = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 8) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i sign = _mm_srai_epi16(q, 15);
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(product + k));
        __m128i v = SignAndSaturate(ScaleLevels<4>(a, p), sign);
        if (k == 0) v = _mm_insert_epi16(v, dc, 0);
        parity = _mm_xor_si128(parity, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), v);
    }
    return FinishDequant(block, parity);
}

uint64_t DequantNonIntraSse2(int16_t* block, const uint16_t* product, uint64_t levels) {
    // Sparse blocks are quicker one level at a time.
    uint64_t rest = levels;
    for (int i = 0; i < 4; ++i) rest &= rest - 1;
    if (!rest) return DequantiseNonIntra(block, product, levels);
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    __m128i parity = zero;
    for (int k = 0; k < 64; k += 8) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i sign = _mm_srai_epi16(q, 15);
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(product + k));
        // (2|QF| + 1) q W / 32 where QF is not zero.
        __m128i v = ScaleLevels<5>(_mm_add_epi16(_mm_add_epi16(a, a), one), p);
        v = SignAndSaturate(_mm_andnot_si128(_mm_cmpeq_epi16(q, zero), v), sign);
        parity = _mm_xor_si128(parity, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), v);
    }
    return FinishDequant(block, parity);
}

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

// ---------------------------------------------------------------------------
// AVX2 kernels: the SSE2 arithmetic on two blocks (forward DCT) or four
// columns (IDCT) at a time. No fused multiply-add, so every rounding step
// matches the plain kernels.

#define LUMIVALE_AVX2 __attribute__((target("avx2")))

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

void FdctPairSse2(int16_t* blocks) {
    FdctSse2(blocks);
    FdctSse2(blocks + 64);
}

// Adds eight 16-bit results (already saturated to -256..255) to a row.
LUMIVALE_AVX2 inline void AddRow(uint8_t* dst, __m128i r) {
    const __m128i pred = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), _mm_setzero_si128());
    const __m128i sum = _mm_add_epi16(pred, r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
}

// A row of eight coefficients as floats (exact).
LUMIVALE_AVX2 inline __m256 RowToFloats(const int16_t* row) {
    return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row))));
}

// Eight float results rounded to nearest even, saturated to -256..255.
LUMIVALE_AVX2 inline __m128i IdctResult(__m256 a) {
    const __m256i i = _mm256_cvtps_epi32(a);
    const __m128i r = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
    return _mm_min_epi16(_mm_max_epi16(r, _mm_set1_epi16(-256)), _mm_set1_epi16(255));
}

LUMIVALE_AVX2 void IdctAddAvx2(const int16_t* coef, uint64_t mask, uint8_t* dst, int stride) {
    const auto& K = Idct().k;
    alignas(32) float fdRow[8];
    // Two common shapes come out of the full sums below term for term, so
    // they give the same floats with less work. Only the first row: every
    // column gets K[0][y] = sqrt(0.5) / 2 times the same row result, so all
    // eight output rows are equal.
    if ((mask >> 8) == 0) {
        __m256 a = _mm256_setzero_ps();
        _mm256_store_ps(fdRow, RowToFloats(coef));
        // (Every term in order: the zero ones add nothing to the sums.)
        for (int v = 0; v < 8; ++v)
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_broadcast_ss(&fdRow[v]), _mm256_load_ps(&K[v][0])));
        const __m128i r = IdctResult(_mm256_mul_ps(_mm256_set1_ps(K[0][0]), a));
        for (int y = 0; y < 8; ++y, dst += stride) AddRow(dst, r);
        return;
    }
    // Only the first column: each row's result is its coefficient times
    // K[0][x], the same for every x, so each output row is one value.
    if ((mask & ~uint64_t(0x0101010101010101)) == 0) {
        __m256 a = _mm256_setzero_ps();
        const __m256 k0 = _mm256_set1_ps(K[0][0]);
        for (int u = 0; u < 8; ++u) {
            const __m256 t = _mm256_mul_ps(_mm256_set1_ps(float(coef[u * 8])), k0);
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_load_ps(&K[u][0]), t));
        }
        alignas(16) int16_t v[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(v), IdctResult(a));
        for (int y = 0; y < 8; ++y, dst += stride) AddRow(dst, _mm_set1_epi16(v[y]));
        return;
    }
    __m256 tmp[8];
    int rows[8], nrows = 0;
    for (int u = 0; u < 8; ++u) {
        unsigned bits = unsigned(mask >> (8 * u)) & 0xFF;
        if (!bits) continue;
        __m256 a = _mm256_setzero_ps();
        _mm256_store_ps(fdRow, RowToFloats(coef + u * 8));
        const unsigned twoCleared = (bits & (bits - 1)) & ((bits & (bits - 1)) - 1);
        if (twoCleared) {
            // Three or more levels: all eight terms in order without a branch
            // per level (the zero ones add nothing, so the sum is the same).
            for (int v = 0; v < 8; ++v)
                a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_broadcast_ss(&fdRow[v]), _mm256_load_ps(&K[v][0])));
        } else {
            for (; bits; bits &= bits - 1) {
                const int v = __builtin_ctz(bits);
                a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_broadcast_ss(&fdRow[v]), _mm256_load_ps(&K[v][0])));
            }
        }
        tmp[nrows] = a;
        rows[nrows++] = u;
    }
    for (int y = 0; y < 8; ++y, dst += stride) {
        __m256 a = _mm256_setzero_ps();
        for (int i = 0; i < nrows; ++i) a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(K[rows[i]][y]), tmp[i]));
        AddRow(dst, IdctResult(a));
    }
}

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

// (t * r) >> Shift for eight unsigned 32-bit lanes, through 64-bit products.
template <int Shift>
LUMIVALE_AVX2 inline __m256i MulShiftAvx2(__m256i t, __m256i r) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(t, r), Shift);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(t, 32), _mm256_srli_epi64(r, 32)), Shift);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

#define LUMIVALE_AVX2_BMI2 __attribute__((target("avx2,bmi2")))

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

EncoderPrimitives gTable;
std::once_flag gOnce;

}  // namespace

EncoderPrimitives PlainPrimitives() {
    EncoderPrimitives p;
    p.sad16 = Sad16C;
    p.sad16HalfX = Sad16HalfXC;
    p.sad16HalfY = Sad16HalfYC;
    p.sad16HalfXY = Sad16HalfXYC;
    p.sad16HalfRing = Sad16HalfRingC;
    p.deviation16 = Deviation16C;
    p.residual8x8 = Residual8x8C;
    p.residual16x8 = Residual16x8C;
    p.predict = PredictC;
    p.fdct = FdctC;
    p.fdctPair = FdctPairC;
    p.idctAdd = IdctAddC;
    p.quantIntra = QuantIntraC;
    p.quantNonIntra = QuantNonIntraC;
    p.rgbRowPair = RgbRowPairC;
    p.mixRows = MixRowsC;
    p.mixColumns = MixColumnsC;
    p.shrinkRow = ShrinkRowC;
    p.shrinkColumns = ShrinkColumnsC;
    p.dequantIntra = DequantiseIntra;
    p.dequantNonIntra = DequantiseNonIntra;
    return p;
}

EncoderPrimitives BestPrimitives(const CpuFeatures& cpu) {
    EncoderPrimitives p = PlainPrimitives();
    if (cpu.sse2) {
        p.sad16 = Sad16Sse2;
        p.sad16HalfX = Sad16HalfXSse2;
        p.sad16HalfY = Sad16HalfYSse2;
        p.sad16HalfXY = Sad16HalfXYSse2;
        p.sad16HalfRing = Sad16HalfRingSse2;
        p.deviation16 = Deviation16Sse2;
        p.residual8x8 = Residual8x8Sse2;
        p.residual16x8 = Residual16x8Sse2;
        p.predict = PredictSse2;
        p.fdct = FdctSse2;
        p.fdctPair = FdctPairSse2;
        p.idctAdd = IdctAddSse2;
        p.quantIntra = QuantIntraSse2;
        p.quantNonIntra = QuantNonIntraSse2;
        p.rgbRowPair = RgbRowPairSse2;
        p.mixRows = MixRowsSse2;
        p.mixColumns = MixColumnsSse2;
        p.dequantIntra = DequantIntraSse2;
        p.dequantNonIntra = DequantNonIntraSse2;
    }
    if (cpu.avx2 && __builtin_cpu_supports("bmi2")) {
        p.quantIntra = QuantIntraAvx2;
        p.quantNonIntra = QuantNonIntraAvx2;
    }
    if (cpu.avx2) {
        p.rgbRowPair = RgbRowPairAvx2;
        p.mixRows = MixRowsAvx2;
        p.mixColumns = MixColumnsAvx2;
        p.shrinkRow = ShrinkRowAvx2;
        p.shrinkColumns = ShrinkColumnsAvx2;
        p.sad16 = Sad16Avx2;
        p.fdctPair = FdctPairAvx2;
        p.idctAdd = IdctAddAvx2;
    }
    return p;
}

void SetupPrimitives(const CpuFeatures& cpu) {
    std::call_once(gOnce, [&] { gTable = BestPrimitives(cpu); });
}

const EncoderPrimitives& Primitives() {
    std::call_once(gOnce, [] { gTable = BestPrimitives(DetectCpuFeatures()); });
    return gTable;
}

}  // namespace lumivale
