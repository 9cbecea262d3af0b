#pragma once
// Where the encoder's pictures come from: the decoded media source, the slide
// timeline, the camcorder and the y4m reader all implement this.

#include "mpeg2enc/frame.h"
#include "picture/yuv_image.h"

namespace lumivale {

class CPictureSource {
public:
    virtual ~CPictureSource() = default;
    // Fills `picture` (already allocated at the encoder's output size) with
    // the next picture: non-zero when filled, 0 at the end of the pictures
    // (or on a read failure, which the source reports itself).
    virtual int NextPicture(CYUV420Image& picture) = 0;
    // Motion the source found itself for the picture it just delivered,
    // searched against the picture it delivered before that: fills the
    // vectors of `frame` (half-pel units, as the encoder's own search) and
    // returns true, and the encoder only checks and refines them; or
    // returns false, and the encoder searches. A source that composes its
    // pictures on a thread of its own takes most of the search off the
    // encoder's thread this way.
    virtual bool TakeMotion(CFrame& frame) {
        (void)frame;
        return false;
    }
};

}  // namespace lumivale
