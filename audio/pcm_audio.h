#pragma once
// A CAudio over a supply of 48 kHz 16-bit stereo PCM, coded as LPCM or as
// MPEG-1 Layer II by our encoder: the path "PCM from a queue -> framer ->
// CAudio" that the decoded-media and slide-show audio sources share. AC-3
// pass-through has its own framer (CAc3Framer) because its bytes are not PCM.

#include <string>

#include "audio/lpcm_framer.h"
#include "audio/mp2_encoder.h"
#include "audio/mpa_framer.h"
#include "core/audio.h"

namespace lumivale {

class CPcmAudio : public CAudio {
public:
    // `supply` is not owned. `compressed` selects Layer II instead of LPCM.
    CPcmAudio(CPcmSupply& supply, bool compressed) : supply_(supply), compressed_(compressed) {}

    AudioKind StreamKind() override { return kind_; }
    int FirstAccessUnit() override;
    int FrameCount() override;
    int ReadCoded(uint8_t* dest, int maxBytes) override;
    int PendingFrameBytes() override { return kind_ == AudioKind::kMpeg ? mpa_.PendingFrameBytes() : 0; }
    uint32_t NextTime() override;
    uint32_t NextPts() override { return NextTime(); }
    int ChannelCount() override { return 2; }
    // start: first frame number; delayMs: audio delay. Non-zero on success;
    // on failure ErrorText() says why (the encoder could not start).
    int Open(int delayMs) override;

    const std::string& ErrorText() const { return encoder_.ErrorText(); }

private:
    CPcmSupply& supply_;
    bool compressed_;
    AudioKind kind_ = AudioKind::kNone;
    CLpcmFramer lpcm_;
    CMP2Encoder encoder_;
    CMpaFramer mpa_;
};

}  // namespace lumivale
