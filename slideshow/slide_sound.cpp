/*
 * Open picks the source's audio or, when it has no segments, zeros as long as the pictures;
 * ReadPcm serves that choice.
 */
#include "slideshow/slide_sound.h"

#include <algorithm>
#include <cstring>

#include "slideshow/photo_slide_source.h"

namespace lumivale {

int CSlideSound::Open() {
    silent_ = source_.Segments().empty();
    silenceLeft_ = silent_ ? source_.PictureLengthPcmBytes() : 0;
    return 1;
}

int CSlideSound::ReadPcm(uint8_t* dest, int bytes) {
    if (!silent_) return source_.ReadAudio(dest, bytes);
    // Silence comes in 4-byte multiples: a request for 10 bytes gets 8.
    const int n = int(std::min<int64_t>(bytes & ~3, silenceLeft_));
    if (n <= 0) return 0;
    std::memset(dest, 0, size_t(n));
    silenceLeft_ -= n;
    return n;
}

}  // namespace lumivale
