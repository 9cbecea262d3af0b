#include "dvdvideo/audio_frames.h"

#include "audio/ac3_framer.h"
#include "audio/lpcm_framer.h"
#include "audio/mpa_framer.h"
#include "core/audio.h"

namespace lumivale {

uint32_t AudioFrameTicks(AudioKind kind) {
    switch (kind) {
        case AudioKind::kMpeg: return CMpaFramer::kTicksPerFrame;
        case AudioKind::kAc3: return CAc3Framer::kTicksPerFrame;
        case AudioKind::kLpcm: return CLpcmFramer::kTicksPerFrame;
        default: return 0;
    }
}

int AudioFrameBytes(AudioKind kind, const uint8_t* frame, int available, int channels) {
    // LPCM frames are 1/600 s of 16-bit samples; the others say their length
    // in their headers, read by the framers that cut them.
    if (kind == AudioKind::kLpcm) return 80 * 2 * (channels > 0 ? channels : 2);
    if (kind == AudioKind::kMpeg) return available >= 4 ? CMpaFramer::FrameLength(frame) : 0;
    if (kind == AudioKind::kAc3) return available >= 8 ? ParseAc3Header(frame).frameBytes : 0;
    return 0;
}

int AudioDecoderBufferBytes(AudioKind kind) { return kind == AudioKind::kLpcm ? 8192 : 4096; }

}  // namespace lumivale
