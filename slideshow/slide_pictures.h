#pragma once
// The pictures of a slide-show title: the slide source's pictures,
// TotalFrames() + 5 progressive ones (the show ends in a fade to black and
// five black pictures), composed on a thread of their own ahead of the
// encoder, with the motion found where they are composed.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "mpeg2enc/picture_source.h"
#include "picture/yuv_image.h"

namespace lumivale {

class CPhotoSlideSource;

class CSlidePictures final : public CPictureSource {
public:
    // Pictures after the last slide's frames (black).
    static constexpr int kTrailingPictures = 5;

    // `source` is set up and filled by the caller (Setup at the build's
    // picture size) and must outlive this object.
    explicit CSlidePictures(CPhotoSlideSource& source);
    ~CSlidePictures() override;

    // 0 when the build record's picture size differs from the slide
    // source's (such pictures would come out black).
    int Prepare(const CDVDParams& params) override;
    // PictureCount() whole pictures (photos are not fields).
    PictureDescription Describe(double pictureRate) override;
    // Starts the composer, which codes slices for the encoder while it
    // waits for room.
    int Run(const EncoderAssist& encoder) override;
    // Ends the composer.
    void Stop() override;
    uint32_t TimeOffset() const override { return 0; }
    int NextPicture(CYUV420Image& picture) override;
    bool TakeMotion(int macroblocks, int32_t* vectorX, int32_t* vectorY) override;

    // Number of pictures the encoder is told of.
    int PictureCount() const;
    // Coding threads for a machine of `cpuCount` cores: the pictures are
    // composed on a thread of their own, so a second coding thread only pays
    // when a third core is there to run it.
    static int CodingThreads(int cpuCount) { return cpuCount >= 3 ? 2 : 1; }
    // Composes the pictures on a thread of their own, ahead of the
    // encoder (default on), so composing and coding share the processors.
    // The pictures are the same either way. Set before Run.
    void SetComposeAhead(bool on) { composeAhead_ = on; }

private:
    // Up to two seconds ahead (33 MB at 720x480). The composer is faster than
    // the encoder on the whole but not everywhere: a transition's pictures
    // cost it more than the encoder, and each slide starts with a photo to
    // decode, fit and blur (tens of milliseconds). A short ring left the
    // encoder waiting through each of those.
    static constexpr int kAhead = 64;

    // Each picture's macroblock vectors against the picture before it,
    // searched where the picture is composed.
    struct Motion {
        std::vector<int32_t> x, y;
        bool valid = false;
    };

    void ComposeLoop(int count);
    // Searches `picture` in `previous` (none for the first picture).
    void SearchMotion(const CYUV420Image& picture, const CYUV420Image* previous, Motion& out);

    CPhotoSlideSource& source_;
    bool composeAhead_ = true;
    std::function<void()> assist_;  // the encoder's slices, coded while waiting

    // Ring of composed pictures: the composer fills slot (i % kAhead) for
    // picture i and hands pictures out up to head_; the encoder takes slot
    // (tail % kAhead) by swapping buffers with it.
    std::array<CYUV420Image, kAhead> ring_;
    std::array<Motion, kAhead> ringMotion_;
    Motion given_;           // the motion of the picture last handed out
    std::unique_ptr<CMotionAhead> search_;  // null: the encoder searches itself
    CYUV420Image previous_;  // composing on demand: the picture before
    bool havePrevious_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t head_ = 0, tail_ = 0;
    bool stop_ = false;
    std::thread composer_;
};

}  // namespace lumivale
