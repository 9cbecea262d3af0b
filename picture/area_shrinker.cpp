#include "picture/area_shrinker.h"

#include <algorithm>

namespace lumivale {

namespace {

constexpr int kWeightOne = 1 << 14;

}  // namespace

CAreaShrinker::CAreaShrinker(const PictureKernels& prim) : prim_(prim) {}

// Source sample i covers [i * dst, (i + 1) * dst) and output x covers
// [x * src, (x + 1) * src), both in units of 1/dst of a source sample, so the
// overlaps are exact integers.
bool CAreaShrinker::Windows(int src, int dst, std::vector<Window>& out) {
    out.assign(size_t(dst), Window{});
    for (int x = 0; x < dst; ++x) {
        const int64_t a = int64_t(x) * src, b = a + src;
        Window& w = out[size_t(x)];
        w.first = int(a / dst);
        const int end = int((b + dst - 1) / dst);
        w.count = end - w.first;
        if (w.count > 4) return false;
        int sum = 0, largest = 0;
        for (int t = 0; t < w.count; ++t) {
            const int64_t lo = std::max(a, int64_t(w.first + t) * dst);
            const int64_t hi = std::min(b, int64_t(w.first + t + 1) * dst);
            w.weight[t] = int16_t((2 * (hi - lo) * kWeightOne + src) / (2 * src));
            sum += w.weight[t];
            if (w.weight[t] > w.weight[largest]) largest = t;
        }
        // Rounding may leave the sum a little off one: the largest weight
        // takes the difference, so flat areas stay exactly flat.
        w.weight[largest] = int16_t(w.weight[largest] + kWeightOne - sum);
    }
    return true;
}

int CAreaShrinker::Setup(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    ready_ = false;
    if (dstWidth < 1 || dstHeight < 1 || dstWidth > srcWidth || dstHeight > srcHeight) return 0;
    std::vector<Window> across;
    if (!Windows(srcWidth, dstWidth, across) || !Windows(srcHeight, dstHeight, rows_)) return 0;
    groups_ = (dstWidth + 3) / 4;
    left_.assign(size_t(groups_), 0);
    pick_.assign(size_t(groups_) * 16, 0);
    weight_.assign(size_t((groups_ + 1) / 2) * 32, 0);
    for (int g = 0; g < groups_; ++g) {
        left_[size_t(g)] = across[size_t(4 * g)].first;
        for (int j = 0; j < 4 && 4 * g + j < dstWidth; ++j) {
            const Window& w = across[size_t(4 * g + j)];
            for (int t = 0; t < w.count; ++t) {
                const int offset = w.first + t - left_[size_t(g)];
                if (offset > 15) return 0;  // the group's samples must lie within 16 bytes
                // Taps 0 and 1 in the first half, 2 and 3 in the second.
                const int k = 8 * (t / 2) + 2 * j + t % 2;
                pick_[size_t(16 * g + k)] = uint8_t(offset);
                weight_[size_t(32 * (g / 2) + 8 * (g % 2) + 16 * (t / 2) + 2 * j + t % 2)] = w.weight[t];
            }
        }
    }
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    rowStride_ = (groups_ * 4 + 31) / 32 * 32;
    ring_ = AllocAligned<uint16_t>(size_t(kRing) * size_t(rowStride_));
    ready_ = true;
    return 1;
}

void CAreaShrinker::Shrink(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride) {
    if (!ready_) return;
    int next = 0;  // the next source row to shrink across
    for (int y = 0; y < dstHeight_; ++y) {
        const Window& w = rows_[size_t(y)];
        for (; next < w.first + w.count; ++next)
            prim_.shrinkRow(src + size_t(next) * size_t(srcStride), srcWidth_, left_.data(), pick_.data(),
                            weight_.data(), groups_, ring_.get() + size_t(next % kRing) * size_t(rowStride_));
        const uint16_t* rows[4];
        int16_t weight[4] = {};
        for (int t = 0; t < 4; ++t) {
            const int r = w.first + std::min(t, w.count - 1);
            rows[t] = ring_.get() + size_t(r % kRing) * size_t(rowStride_);
            if (t < w.count) weight[t] = w.weight[t];
        }
        prim_.shrinkColumns(rows, weight, dst + size_t(y) * size_t(dstStride), dstWidth_);
    }
}

}  // namespace lumivale
