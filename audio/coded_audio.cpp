#include "audio/coded_audio.h"

#include <algorithm>

#include "core/media_time.h"

namespace lumivale {

CCodedAudio::CCodedAudio(CSoundSupply& sound, bool compressed, bool codeAhead)
    : sound_(sound),
      compressed_(compressed),
      codeAhead_(codeAhead),
      supply_(sound),
      lpcm_(supply_),
      mpa_(encoder_),
      ac3_(supply_),
      packetizer_(&lpcm_) {}

int CCodedAudio::Open(int delayMs) {
    kind_ = AudioKind::kNone;
    ended_ = false;
    aligned_ = false;
    shiftTicks_ = 0;
    supply_.Reset();
    if (!sound_.Open()) return 0;
    const int channels = sound_.ChannelCount();
    if (sound_.IsAc3()) {
        ac3_.Open(0, delayMs);
        ac3_.SetSourceChannels(channels);
        packetizer_ = &ac3_;
        kind_ = AudioKind::kAc3;
    } else if (compressed_) {
        if (!encoder_.Start(2, &supply_)) return 0;
        // The coding starts with the first read, after Align has skipped
        // what comes before the pictures.
        if (codeAhead_) encoder_.CodeAhead();
        mpa_.Open(delayMs);
        mpa_.SetMultichannel(channels > 2);
        packetizer_ = &mpa_;
        kind_ = AudioKind::kMpeg;
    } else {
        lpcm_.Open(0, delayMs);
        lpcm_.SetMultichannel(channels > 2);
        packetizer_ = &lpcm_;
        kind_ = AudioKind::kLpcm;
    }
    return 1;
}

void CCodedAudio::Align() {
    if (aligned_) return;
    aligned_ = true;
    const int64_t offset = MediaTimeTo90k(sound_.StartOnPictureClock());
    if (offset >= 0) {
        shiftTicks_ = uint32_t(offset);
        return;
    }
    const int64_t early = -offset;
    if (kind_ == AudioKind::kAc3) {
        // Whole frames only: drop those that lie mostly before the first
        // picture and start the rest where they belong, or up to half a frame
        // later (a frame that begins a few milliseconds early, as an
        // encoder's priming makes it, is kept rather than lost).
        const int64_t ticks = CAc3Framer::kTicksPerFrame;
        const int64_t frames = (early + ticks / 2) / ticks;
        supply_.SkipAc3Frames(int(frames));
        shiftTicks_ = uint32_t(std::max<int64_t>(0, frames * ticks - early));
    } else {
        // 48 kHz 16-bit stereo: 4 bytes a sample, 48 samples a millisecond.
        supply_.SkipBytes(early * 48000 / 90000 * 4);
        shiftTicks_ = 0;
    }
}

int CCodedAudio::ReadCoded(uint8_t* dest, int maxBytes) {
    if (kind_ == AudioKind::kNone || ended_) return 0;
    Align();
    const int n = packetizer_->ReadPayload(dest, maxBytes);
    if (n == 0) ended_ = true;
    return n;
}

int CCodedAudio::PendingFrameBytes() {
    if (kind_ == AudioKind::kNone || ended_) return 0;
    return packetizer_->PendingFrameBytes();
}

uint32_t CCodedAudio::NextTime() {
    if (kind_ == AudioKind::kNone || ended_) return kEndOfStream;
    Align();
    const uint32_t t = packetizer_->NextTime();
    return t >= kEndOfStream ? t : t + shiftTicks_;
}

}  // namespace lumivale
