/*
 * Decides for each picture whether it starts a new scene: its luma is shrunk 4:1 each way into one
 * of two alternating buffers, and each 8x8 block there is scored twice, by its best SAD against
 * the previous shrunk picture and by its own deviation. The summed scores give a
 * prediction-over-intra ratio, which is compared with the last picture's ratio. Analyse must see
 * the pictures in display order; Reset makes the next picture count as the first.
 */
#include "mpeg2enc/scene_cut.h"

#include <algorithm>
#include <cstdlib>

#include <immintrin.h>

namespace lumivale {

namespace {

constexpr int kBlock = 8;
constexpr int kSearch = 4;  // shrunk samples: 16 picture samples each way

uint32_t BlockSad(const uint8_t* a, const uint8_t* b, int stride) {
    // Two rows of 8 per instruction.
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < kBlock; y += 2, a += 2 * stride, b += 2 * stride) {
        const __m128i ra = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + stride)));
        const __m128i rb = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + stride)));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(ra, rb));
    }
    // Each 64-bit half holds its four rows' SAD in its low 16 bits, so the low 32 bits plus 16-bit
    // word 4 give the block total, at most 64 x 255.
    return uint32_t(_mm_cvtsi128_si32(sum) + _mm_extract_epi16(sum, 4));
}

uint32_t BlockDeviation(const uint8_t* p, int stride) {
    uint32_t sum = 0;
    for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kBlock; ++x) sum += p[y * stride + x];
    // The mean is truncated, so the deviation is measured from the floor of the true mean.
    const int mean = int(sum / (kBlock * kBlock));
    uint32_t d = 0;
    for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kBlock; ++x) d += uint32_t(std::abs(int(p[y * stride + x]) - mean));
    return d;
}

}  // namespace

void CSceneCut::Reset() {
    havePrevious_ = false;
    lastRatio_ = 0.0;
}

void CSceneCut::Shrink(const CYUV420Image& picture, std::vector<uint8_t>& out) {
    // Integer division drops up to three right columns and bottom rows of the picture.
    width_ = picture.width / 4;
    height_ = picture.height / 4;
    out.resize(size_t(width_) * size_t(height_));
    for (int y = 0; y < height_; ++y) {
        const uint8_t* r = picture.Y + size_t(4 * y) * size_t(picture.lumaStride);
        for (int x = 0; x < width_; ++x) {
            uint32_t s = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) s += r[j * picture.lumaStride + 4 * x + i];
            // Each sample is the rounded mean of a 4x4 area: a sum of 1000 gives (1000 + 8) / 16 =
            // 63.
            out[size_t(y) * size_t(width_) + size_t(x)] = uint8_t((s + 8) / 16);
        }
    }
}

bool CSceneCut::Analyse(const CYUV420Image& picture) {
    const int previousWidth = width_, previousHeight = height_;
    // Flipping before Shrink leaves the previous picture in low_[cur_ ^ 1].
    cur_ ^= 1;
    Shrink(picture, low_[cur_]);
    // With no previous picture, a size change, or a shrunk picture smaller than one block, nothing
    // can be compared: the picture only becomes the reference, and a ratio of 0 is stored.
    if (!havePrevious_ || width_ != previousWidth || height_ != previousHeight || width_ < kBlock ||
        height_ < kBlock) {
        havePrevious_ = true;
        lastRatio_ = 0.0;
        return false;
    }
    const uint8_t* now = low_[cur_].data();
    const uint8_t* before = low_[cur_ ^ 1].data();
    const int w = width_, h = height_;
    uint64_t inter = 0, intra = 0;
    for (int by = 0; by + kBlock <= h; by += kBlock)
        for (int bx = 0; bx + kBlock <= w; bx += kBlock) {
            const uint8_t* blk = now + by * w + bx;
            const uint32_t own = BlockDeviation(blk, w) + kFlatBias;
            // The zero vector is tried first, and a perfect match (best 0) skips the rest of the
            // search.
            uint32_t best = BlockSad(before + by * w + bx, blk, w);
            for (int dy = -kSearch; dy <= kSearch && best > 0; ++dy)
                for (int dx = -kSearch; dx <= kSearch; ++dx) {
                    const int x = bx + dx, y = by + dy;
                    // Skips candidates that leave the shrunk picture, and the zero vector already
                    // measured.
                    if (x < 0 || y < 0 || x + kBlock > w || y + kBlock > h || (dx == 0 && dy == 0)) continue;
                    best = std::min(best, BlockSad(before + y * w + x, blk, w));
                }
            // Capping at the intra cost keeps every block's share, and so the ratio, between 0 and
            // 1.
            inter += std::min(best, own);
            intra += own;
        }
    const double ratio = intra > 0 ? double(inter) / double(intra) : 0.0;
    // With a ratio of 0.8, a previous 0.3 gives a cut (0.8 > 0.7 and 0.8 > 0.6), but a previous
    // 0.5 does not (0.8 < 1.0). Steady noise never jumps, so it is never a cut.
    const bool cut = ratio > kCutRatio && ratio > kCutJump * lastRatio_;
    lastRatio_ = ratio;
    return cut;
}

}  // namespace lumivale
