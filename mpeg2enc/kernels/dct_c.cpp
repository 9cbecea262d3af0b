// Plain transform kernels: the integer forward DCT and the single-precision
// IDCT added to the prediction.

#include "mpeg2enc/kernels/kernels.h"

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

}  // namespace lumivale::mpeg2_kernels
