#pragma once
// Shrinks one 8-bit picture plane by area averaging: every output sample is
// the mean of the source area it covers (partly covered samples weighted by
// the part). Rows are shrunk across first, each source row once, into a
// small ring of 16-bit rows (7 fractional bits); each output row then mixes
// the up to four ring rows under it. The two steps are the picture kernels
// table's shrinkRow and shrinkColumns.
//
// Any size works whose every output sample covers at most four source
// samples each way (a shrink by up to about 3:1), which takes HD pictures to
// DVD size. Setup refuses the rest (and any enlarging); the caller then
// scales another way.

#include <cstdint>
#include <vector>

#include "core/aligned_buffer.h"
#include "picture/picture_kernels.h"

namespace lumivale {

class CAreaShrinker {
public:
    // The kernels of `prim` (the process-wide table unless told).
    explicit CAreaShrinker(const PictureKernels& prim = PictureKernelTable());

    // Non-zero when the sizes can be done; the shrinker is then ready.
    int Setup(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
    bool Ready() const { return ready_; }
    int SourceWidth() const { return srcWidth_; }
    int SourceHeight() const { return srcHeight_; }

    // One plane; strides may be larger than the widths (twice the row for a
    // field of an interlaced picture).
    void Shrink(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride);

private:
    // One output's (or group's) window: the first source sample and the
    // integer weights (summing to 2^14) of the samples from there on.
    struct Window {
        int first = 0;
        int count = 0;
        int16_t weight[4] = {};
    };
    static bool Windows(int src, int dst, std::vector<Window>& out);

    const PictureKernels& prim_;
    bool ready_ = false;
    int srcWidth_ = 0, srcHeight_ = 0, dstWidth_ = 0, dstHeight_ = 0;
    int groups_ = 0;
    std::vector<int32_t> left_;     // per group of four outputs
    std::vector<uint8_t> pick_;     // 16 per group
    std::vector<int16_t> weight_;   // 32 per two groups
    std::vector<Window> rows_;      // per output row
    static constexpr int kRing = 8;
    int rowStride_ = 0;
    AlignedPtr<uint16_t> ring_;     // kRing rows shrunk across
};

}  // namespace lumivale
