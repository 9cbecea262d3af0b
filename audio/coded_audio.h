#pragma once
// The sound of a title as the multiplexer takes it: a CSoundSupply coded as
// LPCM or MPEG-1 Layer II by our encoder, or its AC-3 passed through, put on
// the pictures' clock before its first byte goes out.

#include <cstdint>
#include <string>

#include "audio/ac3_framer.h"
#include "audio/aligned_supply.h"
#include "audio/lpcm_framer.h"
#include "audio/mp2_encoder.h"
#include "audio/mpa_framer.h"
#include "audio/sound_supply.h"
#include "core/audio.h"

namespace lumivale {

class CCodedAudio final : public CAudio {
public:
    // `sound` is not owned and must outlive this object. `compressed` asks
    // for Layer II instead of LPCM for PCM; AC-3 is always passed through.
    // `codeAhead` lets Layer II be coded on a thread of its own, reading the
    // sound there (for sounds that may be read on any one thread, such as a
    // decoder's queue).
    CCodedAudio(CSoundSupply& sound, bool compressed, bool codeAhead = false);

    AudioKind StreamKind() override { return kind_; }
    const CAudioPacketizer& Packetizer() override { return *packetizer_; }
    int ReadCoded(uint8_t* dest, int maxBytes) override;
    int PendingFrameBytes() override;
    uint32_t NextTime() override;
    uint32_t NextPts() override { return NextTime(); }
    // Opens the sound and chooses the coding. Non-zero on success; 0 when
    // there is no sound, or when the Layer II encoder cannot start
    // (ErrorText() says why).
    int Open(int delayMs) override;

    const std::string& ErrorText() const { return encoder_.ErrorText(); }

private:
    // Puts the sound on the pictures' clock, once, before its first byte
    // goes out: a later start becomes a later time stamp, an earlier start
    // drops the sound before the first picture.
    void Align();

    CSoundSupply& sound_;
    bool compressed_;
    bool codeAhead_;
    CAlignedSupply supply_;
    CLpcmFramer lpcm_;
    CMP2Encoder encoder_;
    CMpaFramer mpa_;
    CAc3Framer ac3_;
    CAudioPacketizer* packetizer_;
    AudioKind kind_ = AudioKind::kNone;
    bool ended_ = false;
    bool aligned_ = false;
    uint32_t shiftTicks_ = 0;  // added to every time stamp of the sound
};

}  // namespace lumivale
