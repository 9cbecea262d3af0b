#pragma once
// Where the encoder's pictures come from: the decoded media source, the slide
// timeline, the camcorder and the y4m reader all implement this.

#include "mpeg2enc/yuv_image.h"

namespace lumivale {

class CPictureSource {
public:
    virtual ~CPictureSource() = default;
    // Fills `picture` (already allocated at the encoder's output size) with
    // the next picture: non-zero when filled, 0 at the end of the pictures
    // (or on a read failure, which the source reports itself).
    virtual int NextPicture(CYUV420Image& picture) = 0;
};

}  // namespace lumivale
