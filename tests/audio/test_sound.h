#pragma once
// A sound for CCodedAudio over a supply of the test's, with what the test
// says of it: AC-3 or PCM, its channels, where it starts on the pictures'
// clock.

#include <cstdint>

#include "audio/sound_supply.h"

namespace lumivale::test {

class TestSound : public CSoundSupply {
public:
    explicit TestSound(CPcmSupply& bytes, bool ac3 = false, int channels = 2, int64_t start = 0)
        : bytes_(bytes), ac3_(ac3), channels_(channels), start_(start) {}
    int Open() override { return 1; }
    bool IsAc3() const override { return ac3_; }
    int ChannelCount() const override { return channels_; }
    int64_t StartOnPictureClock() override { return start_; }
    int ReadPcm(uint8_t* dest, int bytes) override { return bytes_.ReadPcm(dest, bytes); }

private:
    CPcmSupply& bytes_;
    bool ac3_;
    int channels_;
    int64_t start_;
};

}  // namespace lumivale::test
