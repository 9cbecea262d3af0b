#pragma once
// The sound of a title as CCodedAudio codes it: 48 kHz 16-bit stereo PCM, or
// an AC-3 stream to pass through, with what the coding must know of it. The
// decoded media file and the slide show each give one.

#include <cstdint>

#include "audio/pcm_supply.h"

namespace lumivale {

class CSoundSupply : public CPcmSupply {
public:
    // Readies the sound; non-zero when there is sound to read.
    virtual int Open() = 0;
    // True when ReadPcm hands out an AC-3 stream to pass through, not PCM.
    virtual bool IsAc3() const = 0;
    // Channels of the sound as its source has it (more than two is marked
    // multichannel in the IFO, also when the PCM is a stereo mix of them).
    virtual int ChannelCount() const = 0;
    // Where the first sound byte belongs on the pictures' clock (100 ns):
    // positive when it starts after the first picture, negative before.
    // Asked once, before the first byte is read.
    virtual int64_t StartOnPictureClock() = 0;
};

}  // namespace lumivale
