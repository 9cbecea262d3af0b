// Plain motion kernels: block SADs at whole and half samples, the
// block deviation, motion-compensated prediction and residuals.

#include "mpeg2enc/kernels/kernels.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumivale::mpeg2_kernels {

// Sums |ref - cur| over a 16x16 block whose two pointers share one stride; the largest total, 256
// * 255 = 65280, fits well within 32 bits.
uint32_t Sad16C(const uint8_t* ref, const uint8_t* cur, int stride) {
    uint32_t s = 0;
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride)
        for (int x = 0; x < 16; ++x) s += uint32_t(std::abs(int(ref[x]) - int(cur[x])));
    return s;
}

// Compares cur with the average of each reference sample and its right neighbour, rounded up at
// halves (3 and 4 give 4), so ref must have 17 readable columns.
uint32_t Sad16HalfXC(const uint8_t* ref, const uint8_t* cur, int stride) {
    uint32_t s = 0;
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride)
        for (int x = 0; x < 16; ++x)
            s += uint32_t(std::abs(((ref[x] + ref[x + 1] + 1) >> 1) - int(cur[x])));
    return s;
}

// Averages each reference sample with the one a row below, so ref needs 17 readable rows.
uint32_t Sad16HalfYC(const uint8_t* ref, const uint8_t* cur, int stride) {
    uint32_t s = 0;
    for (int y = 0; y < 16; ++y, ref += stride, cur += stride)
        for (int x = 0; x < 16; ++x)
            s += uint32_t(std::abs(((ref[x] + ref[x + stride] + 1) >> 1) - int(cur[x])));
    return s;
}

// Averages four samples with +2 so the result rounds to nearest: 1, 2, 2, 2 give (7 + 2) >> 2 = 2.
// Reads a 17x17 area of ref.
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
    // Integer division truncates the mean: a block sum of 32767 gives 127.
    const int mean = int(sum / 256);
    uint32_t dev = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) dev += uint32_t(std::abs(int(p[y * stride + x]) - mean));
    return dev;
}

// p is the whole-sample centre; for a negative offset q steps back one column or row, so the
// kernel's average of q and its next sample lands half a sample before p. For example (-1, 0)
// averages p[-1] and p[0]. Reads from p - stride - 1 through 17 rows and columns past p.
void Sad16HalfRingC(const uint8_t* p, const uint8_t* cur, int stride, uint32_t out[8]) {
    static constexpr int kX[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, kY[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        const uint8_t* q = p + (kY[i] < 0 ? -stride : 0) + (kX[i] < 0 ? -1 : 0);
        out[i] = kX[i] && kY[i] ? Sad16HalfXYC(q, cur, stride)
                 : kX[i]        ? Sad16HalfXC(q, cur, stride)
                                : Sad16HalfYC(q, cur, stride);
    }
}

// Uses the same rounding as the half-sample SAD kernels, so the prediction built matches the block
// the search measured.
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

// out is a packed 8x8 block (row pitch 8), while src and pred use stride; returns the sum of
// |residual|, at most 64 * 255 = 16320.
int Residual8x8C(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    int sum = 0;
    for (int y = 0; y < 8; ++y, src += stride, pred += stride)
        for (int x = 0; x < 8; ++x) {
            const int r = src[x] - pred[x];
            out[y * 8 + x] = int16_t(r);
            sum += r < 0 ? -r : r;
        }
    return sum;
}

int Residual16x8C(const uint8_t* src, const uint8_t* pred, int stride, int16_t* out) {
    // The left block's sum sits in the low 16 bits and the right block's in the high bits; each is
    // at most 16320, so they cannot overlap. The right block's residuals go to out + 64.
    return Residual8x8C(src, pred, stride, out) | Residual8x8C(src + 8, pred + 8, stride, out + 64) << 16;
}

}  // namespace lumivale::mpeg2_kernels
