#pragma once
// The sound of a title made from a media file: a CMediaDecoder's 48 kHz PCM,
// or its AC-3 bytes to pass through, for CCodedAudio to code.

#include <cstdint>

#include "audio/sound_supply.h"

namespace lumivale {

class CMediaDecoder;

class CDecodedSound final : public CSoundSupply {
public:
    // `source` is opened and run by the caller (or by the pictures' source)
    // and must outlive this object.
    explicit CDecodedSound(CMediaDecoder& source) : source_(source) {}

    // Non-zero when the source has sound.
    int Open() override;
    bool IsAc3() const override;
    int ChannelCount() const override;
    // Waits (a few seconds at most) until the source has decoded the first
    // samples of both streams.
    int64_t StartOnPictureClock() override;
    int ReadPcm(uint8_t* dest, int bytes) override;

private:
    CMediaDecoder& source_;
};

}  // namespace lumivale
