#pragma once
// The sound of a slide-show title: the slide source's PCM time line, for
// CCodedAudio to code as LPCM or MPEG-1 Layer II (the source's Compressed()
// flag).
//
// A show without music or narration has an empty time line; it is given
// silence as long as its pictures so that the title still carries a sound
// track of the right length.

#include <cstdint>

#include "audio/sound_supply.h"

namespace lumivale {

class CPhotoSlideSource;

class CSlideSound final : public CSoundSupply {
public:
    // `source` must outlive this object; its time line is built.
    explicit CSlideSound(CPhotoSlideSource& source) : source_(source) {}

    // Chooses the time line or silence; always sound to read.
    int Open() override;
    bool IsAc3() const override { return false; }
    int ChannelCount() const override { return 2; }
    // The time line starts with the first picture.
    int64_t StartOnPictureClock() override { return 0; }
    int ReadPcm(uint8_t* dest, int bytes) override;

    // True when the sound is the silence of a show without music or narration.
    bool IsSilent() const { return silent_; }

private:
    CPhotoSlideSource& source_;
    bool silent_ = false;
    int64_t silenceLeft_ = 0;
};

}  // namespace lumivale
