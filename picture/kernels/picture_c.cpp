// Plain picture kernels: RGB to 4:2:0 rows, the compositor's window
// resampling and the area shrink.

#include "picture/kernels/kernels.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumivale::picture_kernels {

namespace {
// Saturates to a byte, so -3 gives 0 and 300 gives 255.
inline uint8_t Clip8(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }
}  // namespace

// Each 2x2 block writes two luma bytes to each of the two rows and one Cb and one Cr byte at x / 2
// from the block's channel sums. White (255, 255, 255) gives luma (220 * 255 >> 8) + 16 = 235.
void RgbRowPairC(const uint8_t* top, const uint8_t* bottom, int bpp, int redFirst, uint8_t* yTop,
                 uint8_t* yBottom, uint8_t* cb, uint8_t* cr, int width) {
    // Green is always byte 1; redFirst only swaps bytes 0 and 2.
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
        // Shifting by 10 divides by 256 and by the four summed pixels. Gray blocks give 128,
        // because each chroma row's weights sum to zero.
        cb[x / 2] = uint8_t(((-38 * sr - 74 * sg + 112 * sb) >> 10) + 128);
        cr[x / 2] = uint8_t(((112 * sr - 94 * sg - 18 * sb) >> 10) + 128);
    }
}

// The two weights sum to 256, so the largest value, 255 * 256 = 65280, still fits 16 bits. For
// example, wy 64 gives 192 * r0 + 64 * r1.
void MixRowsC(const uint8_t* r0, const uint8_t* r1, int wy, uint16_t* out, int bytes) {
    const int wy0 = 256 - wy;
    for (int k = 0; k < bytes; ++k) out[k] = uint16_t(r0[k] * wy0 + r1[k] * wy);
}

// ix0 and ix1 index m in 16-bit values. The 16-bit value times the 256-sum weights, shifted by 16,
// removes both 8-bit scales. Byte 3 of each output pixel is left unchanged.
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
        // Weights for two groups share 32 values; an odd group starts 8 further.
        const int16_t* w = weight + 32 * (g / 2) + 8 * (g % 2);
        for (int j = 0; j < 4; ++j) {
            // 64 before the shift by 7 rounds to nearest.
            int32_t sum = 64;
            for (int k : {2 * j, 2 * j + 1}) sum += s[p[k]] * w[k] + s[p[8 + k]] * w[16 + k];
            out[4 * g + j] = uint16_t(sum >> 7);
        }
    }
}

void ShrinkColumnsC(const uint16_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width) {
    for (int i = 0; i < width; ++i) {
        // 1 << 20 rounds the shift by 21 to nearest.
        int32_t sum = 1 << 20;
        for (int t = 0; t < 4; ++t) sum += int32_t(rows[t][i]) * weight[t];
        dst[i] = Clip8(sum >> 21);
    }
}

// Each output reads four consecutive bytes from first[x] with its own four weights. The shift by 8
// rounds down, and Clip8 bounds results outside 0 to 255.
void MitchellRowC(const uint8_t* row, const int32_t* first, const int16_t* weight, uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x, weight += 4) {
        const uint8_t* p = row + first[x];
        dst[x] = Clip8((weight[0] * p[0] + weight[1] * p[1] + weight[2] * p[2] + weight[3] * p[3]) >> 8);
    }
}

// The same four-tap sum, over four rows at one column.
void MitchellColumnsC(const uint8_t* const rows[4], const int16_t weight[4], uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x)
        dst[x] = Clip8((weight[0] * rows[0][x] + weight[1] * rows[1][x] + weight[2] * rows[2][x] +
                        weight[3] * rows[3][x]) >> 8);
}

}  // namespace lumivale::picture_kernels
