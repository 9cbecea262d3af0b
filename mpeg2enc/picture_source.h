#pragma once
// Where the encoder's pictures come from: the decoded media file, the slide
// timeline and the y4m reader all implement this. CEncodedVideo drives a
// source through it: Prepare with the build record, Describe what is coming,
// Run it beside the encoder, take its pictures, Stop it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "picture/yuv_image.h"

namespace lumivale {

class CDVDParams;

// What a source says of its pictures before the first one is taken.
struct PictureDescription {
    // Pictures to code; -1 when the source cannot say (coded until it ends).
    int pictureCount = -1;
    // True when the source knows its scan; otherwise the encoder keeps the
    // build record's (interlaced and topFieldFirst are then not read).
    bool ownScan = false;
    int interlaced = 0;
    int topFieldFirst = 1;
    // True for pictures wider than 16:9 shows them: coded 16:9. False keeps
    // the build record's aspect ratio.
    bool wide = false;
};

// The encoder's work sharing, for a source that makes its pictures on a
// thread of its own and has time to spare there.
struct EncoderAssist {
    // Codes slices of the picture being coded until none is left; returns at
    // once when none is open.
    std::function<void()> assist;
    // Sets what the encoder calls (on its thread) whenever a picture's
    // slices open.
    std::function<void(std::function<void()>)> setSignal;
};

class CPictureSource {
public:
    virtual ~CPictureSource() = default;
    // Readies the source for the build's picture size and rate; non-zero
    // when it can deliver them.
    virtual int Prepare(const CDVDParams& params) = 0;
    // The pictures to come, at `pictureRate` pictures a second.
    virtual PictureDescription Describe(double pictureRate) = 0;
    // Starts delivering (a decoding or composing thread, if the source has
    // one), after the encoder has started; non-zero on success.
    virtual int Run(const EncoderAssist& encoder) = 0;
    // Stops delivering and ends the source's threads; the encoder's owner
    // calls it before the encoder goes away.
    virtual void Stop() = 0;
    // 90 kHz ticks added to the encoder's time stamps: how much later than
    // time 0 the first picture belongs. May change until the first picture
    // has been taken.
    virtual uint32_t TimeOffset() const = 0;
    // Fills `picture` (already allocated at the encoder's output size) with
    // the next picture: non-zero when filled, 0 at the end of the pictures
    // (or on a read failure, which the source reports itself).
    virtual int NextPicture(CYUV420Image& picture) = 0;
    // Motion the source found itself (with a CMotionAhead) for the picture
    // it just delivered, searched against the picture it delivered before
    // that: fills the `macroblocks` vectors (half-pel units, as the encoder's
    // own search) and returns true, and the encoder only checks and refines
    // them; or returns false, and the encoder searches. A source that
    // composes its pictures on a thread of its own takes most of the search
    // off the encoder's thread this way.
    virtual bool TakeMotion(int macroblocks, int32_t* vectorX, int32_t* vectorY) {
        (void)macroblocks;
        (void)vectorX;
        (void)vectorY;
        return false;
    }
};

// The encoder's motion search run by a picture source ahead of the encoder,
// on the pictures as they are made: whole-sample vectors of each macroblock
// against the picture before (the encoder takes the half-sample step itself,
// against its reconstruction). Each search also keeps its vectors as the
// predictors of the next one.
class CMotionAhead {
public:
    virtual ~CMotionAhead() = default;
    // The vectors of `picture` against `previous` into x and y (one per
    // macroblock); false, and nothing written, when there is no previous
    // picture of the same size (the next search then starts afresh) or the
    // picture is not of the size the search was made for.
    virtual bool Search(const CYUV420Image& picture, const CYUV420Image* previous, std::vector<int32_t>& x,
                        std::vector<int32_t>& y) = 0;
};

// A search for pictures of width x height; null without the memory for it.
std::unique_ptr<CMotionAhead> MakeMotionAhead(int width, int height);

}  // namespace lumivale
