#pragma once
// Finds scene cuts ahead of coding, cheaply: each picture is shrunk to a
// quarter of its width and height, and its 8x8 blocks there are measured
// both against the picture before (the best match within a few samples)
// and on their own (deviation from their mean). A picture that the one
// before predicts hardly better than intra coding does, where the picture
// before was predicted well, starts a new scene: the encoder gives it an I
// picture and a group of its own. Pictures that never predict well (noise)
// are not cuts, one after the other.

#include <cstdint>
#include <vector>

#include "picture/yuv_image.h"

namespace lumivale {

class CSceneCut {
public:
    // Prediction cost over intra cost above which a picture may be a cut...
    static constexpr double kCutRatio = 0.7;
    // ... when it is also this many times that of the picture before.
    static constexpr double kCutJump = 2.0;
    // Added to each block's intra cost (in shrunk samples' sum of
    // differences): small changes of flat pictures (a fade) are no cut.
    static constexpr uint32_t kFlatBias = 256;

    CSceneCut() = default;
    virtual ~CSceneCut() = default;

    // Forgets the pictures analysed so far.
    void Reset();
    // Analyses the next picture (luma only); true when it is a cut against
    // the picture analysed before it (never for the first).
    bool Analyse(const CYUV420Image& picture);
    // The last picture's prediction cost over its intra cost (0 for the first).
    double LastRatio() const { return lastRatio_; }

private:
    void Shrink(const CYUV420Image& picture, std::vector<uint8_t>& out);

    std::vector<uint8_t> low_[2];
    int cur_ = 0;
    int width_ = 0, height_ = 0;  // of the shrunk pictures
    bool havePrevious_ = false;
    double lastRatio_ = 0.0;
};

}  // namespace lumivale
