#pragma once
// The audio source of a slide-show title: the slide source's PCM time line
// coded as MPEG-1 Layer II (the source's Compressed() flag) or LPCM.
//
// A show without music or narration has an empty time line; it is given
// silence as long as its pictures so that the title still carries a sound
// track of the right length.

#include <memory>
#include <string>

#include "audio/pcm_audio.h"
#include "audio/pcm_supply.h"
#include "core/audio.h"

namespace lumivale {

class CPhotoSlideSource;

class CAudioSlide : public CAudio {
public:
    // `source` must outlive this object; its time line is built.
    explicit CAudioSlide(CPhotoSlideSource& source);
    ~CAudioSlide() override;

    AudioKind StreamKind() override;
    int FirstAccessUnit() override;
    int FrameCount() override;
    int ReadCoded(uint8_t* dest, int maxBytes) override;
    int PendingFrameBytes() override;
    uint32_t NextTime() override;
    uint32_t NextPts() override;
    int QuantizationCode() override { return 0; }
    int SampleRateCode() override { return 0; }
    int ChannelCount() override { return 2; }
    // Chooses Layer II or LPCM from the source's flag and starts the coder;
    // 0 when the Layer II encoder cannot start (ErrorText() says why).
    int Open(int delayMs) override;

    // True when the sound is the silence of a show without music or narration.
    bool IsSilent() const { return supply_.silent; }
    std::string ErrorText() const { return pcm_ ? pcm_->ErrorText() : std::string(); }

private:
    class Supply : public CPcmSupply {
    public:
        explicit Supply(CPhotoSlideSource& source) : source_(source) {}
        int ReadPcm(uint8_t* dest, int bytes) override;

        bool silent = false;
        int64_t silenceLeft = 0;

    private:
        CPhotoSlideSource& source_;
    };

    CPhotoSlideSource& source_;
    Supply supply_;
    std::unique_ptr<CPcmAudio> pcm_;
    bool ended_ = false;
};

}  // namespace lumivale
