// Plain transform kernels: the integer forward DCT and the single-precision
// IDCT added to the prediction.

#include "mpeg2enc/kernels/kernels.h"
#include "mpeg2enc/kernels/idct_butterfly.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumivale::mpeg2_kernels {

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

// Rows, then columns, each through the butterfly.
void IdctAddC(const int16_t* coef, uint8_t* dst, int stride) {
    float t[8][8];
    for (int u = 0; u < 8; ++u) {
        float x[8];
        for (int v = 0; v < 8; ++v) x[v] = coef[u * 8 + v];
        Idct8(x);
        for (int v = 0; v < 8; ++v) t[u][v] = x[v];
    }
    float out[8][8];
    for (int c = 0; c < 8; ++c) {
        float x[8];
        for (int u = 0; u < 8; ++u) x[u] = t[u][c];
        Idct8(x);
        for (int y = 0; y < 8; ++y) out[y][c] = x[y];
    }
    for (int y = 0; y < 8; ++y, dst += stride)
        for (int c = 0; c < 8; ++c) dst[c] = uint8_t(IdctOut(out[y][c], dst[c]));
}

const float* IdctLastCoefficient() {
    static const auto table = [] {
        std::array<float, 64> out{};
        float t[8][8] = {};
        for (int u = 0; u < 8; ++u) {
            float x[8] = {};
            if (u == 7) x[7] = 1.0f;
            Idct8(x);
            for (int v = 0; v < 8; ++v) t[u][v] = x[v];
        }
        for (int c = 0; c < 8; ++c) {
            float x[8];
            for (int u = 0; u < 8; ++u) x[u] = t[u][c];
            Idct8(x);
            for (int y = 0; y < 8; ++y) out[size_t(y * 8 + c)] = x[y];
        }
        return out;
    }();
    return table.data();
}

// With only F(0,0) = dc and F(7,7) = last, the butterfly's rows pass dc
// A4 through row 0 and a pattern through row 7; its columns then add dc A4
// A4 (sums with zeros are exact) to the pattern of the last coefficient
// alone, negated exactly when last is -1. The same floats, so the same
// result as IdctAddC, for a fraction of the work.
void IdctDcAddC(int dc, int last, uint8_t* dst, int stride) {
    const float d = float(dc) * kIdctA4 * kIdctA4;
    const float* pattern = IdctLastCoefficient();
    for (int y = 0; y < 8; ++y, dst += stride)
        for (int c = 0; c < 8; ++c) dst[c] = uint8_t(IdctOut(d + float(last) * pattern[y * 8 + c], dst[c]));
}

}  // namespace lumivale::mpeg2_kernels
