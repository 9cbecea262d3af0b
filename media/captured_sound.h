#pragma once
// The sound of a captured scene, for CCodedAudio: a CCaptureSource's 48 kHz
// 16-bit stereo PCM.

#include "audio/sound_supply.h"

namespace lumivale {

class CCaptureSource;

class CCapturedSound final : public CSoundSupply {
public:
    // `source` must outlive this object; the pictures' side runs it.
    explicit CCapturedSound(CCaptureSource& source) : source_(source) {}

    // Non-zero when the device sends sound.
    int Open() override;
    bool IsAc3() const override { return false; }
    int ChannelCount() const override;
    int64_t StartOnPictureClock() override;
    int ReadPcm(uint8_t* dest, int bytes) override;

private:
    CCaptureSource& source_;
};

}  // namespace lumivale
