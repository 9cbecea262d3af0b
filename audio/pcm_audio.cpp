/*
 * Sends each CAudio call to the LPCM or Layer II framer picked by Open. kind_ records that choice,
 * and until Open succeeds every query answers as if there were no audio.
 */
#include "audio/pcm_audio.h"

namespace lumivale {

int CPcmAudio::Open(int delayMs) {
    if (compressed_) {
        // Only the compressed path can fail. When the encoder will not start, kind_ stays kNone,
        // so reads return 0 and NextTime gives kEndOfStream.
        if (!encoder_.Start(2, &supply_)) {
            kind_ = AudioKind::kNone;
            return 0;
        }
        mpa_.Open(delayMs);
        kind_ = AudioKind::kMpeg;
    } else {
        lpcm_.Open(0, delayMs);
        kind_ = AudioKind::kLpcm;
    }
    return 1;
}

int CPcmAudio::ReadCoded(uint8_t* dest, int maxBytes) {
    if (kind_ == AudioKind::kLpcm) return lpcm_.ReadCoded(supply_, dest, maxBytes);
    if (kind_ == AudioKind::kMpeg) return mpa_.ReadCoded(encoder_, dest, maxBytes);
    return 0;
}

uint32_t CPcmAudio::NextTime() {
    if (kind_ == AudioKind::kLpcm) return lpcm_.NextTime();
    if (kind_ == AudioKind::kMpeg) return mpa_.NextTime();
    return kEndOfStream;
}

int CPcmAudio::FirstAccessUnit() {
    return kind_ == AudioKind::kLpcm ? lpcm_.FirstAccessUnit() : kind_ == AudioKind::kMpeg ? mpa_.FirstAccessUnit() : 0;
}

int CPcmAudio::FrameCount() {
    return kind_ == AudioKind::kLpcm ? lpcm_.FrameCount() : kind_ == AudioKind::kMpeg ? mpa_.FrameCount() : 0;
}

}  // namespace lumivale
