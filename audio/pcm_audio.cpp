#include "audio/pcm_audio.h"

namespace lumivale {

int CPcmAudio::Open(const std::string& /*text*/, int start, int /*end*/, int delayMs) {
    if (compressed_) {
        if (!encoder_.Start(2, &supply_)) {
            kind_ = kStreamNone;
            return 0;
        }
        mpa_.Open(delayMs);
        kind_ = kStreamMpeg;
    } else {
        lpcm_.Open(start, delayMs);
        kind_ = kStreamLpcm;
    }
    return 1;
}

int CPcmAudio::ReadCoded(uint8_t* dest, int maxBytes) {
    if (kind_ == kStreamLpcm) return lpcm_.ReadCoded(supply_, dest, maxBytes);
    if (kind_ == kStreamMpeg) return mpa_.ReadCoded(encoder_, dest, maxBytes);
    return 0;
}

uint32_t CPcmAudio::NextTime() {
    if (kind_ == kStreamLpcm) return lpcm_.NextTime();
    if (kind_ == kStreamMpeg) return mpa_.NextTime();
    return kEndOfStream;
}

int CPcmAudio::FirstAccessUnit() {
    return kind_ == kStreamLpcm ? lpcm_.FirstAccessUnit() : kind_ == kStreamMpeg ? mpa_.FirstAccessUnit() : 0;
}

int CPcmAudio::FrameCount() {
    return kind_ == kStreamLpcm ? lpcm_.FrameCount() : kind_ == kStreamMpeg ? mpa_.FrameCount() : 0;
}

}  // namespace lumivale
