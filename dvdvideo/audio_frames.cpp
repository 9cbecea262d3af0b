#include "dvdvideo/audio_frames.h"

#include "audio/ac3_framer.h"
#include "audio/lpcm_framer.h"
#include "audio/mpa_framer.h"
#include "core/audio.h"

namespace lumivale {

uint32_t AudioFrameTicks(int streamKind) {
    switch (streamKind) {
        case kStreamMpeg: return CMpaFramer::kTicksPerFrame;
        case kStreamAc3: return CAc3Framer::kTicksPerFrame;
        case kStreamLpcm: return CLpcmFramer::kTicksPerFrame;
        default: return 0;
    }
}

int AudioFrameBytes(int streamKind, const uint8_t* frame, int available, int channels) {
    // LPCM frames are 1/600 s of 16-bit samples; the others say their length
    // in their headers, read by the framers that cut them.
    if (streamKind == kStreamLpcm) return 80 * 2 * (channels > 0 ? channels : 2);
    if (streamKind == kStreamMpeg) return available >= 4 ? CMpaFramer::FrameLength(frame) : 0;
    if (streamKind == kStreamAc3) return available >= 8 ? ParseAc3Header(frame).frameBytes : 0;
    return 0;
}

int AudioDecoderBufferBytes(int streamKind) { return streamKind == kStreamLpcm ? 8192 : 4096; }

}  // namespace lumivale
