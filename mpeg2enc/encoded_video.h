#pragma once
// A video source that codes its pictures with its own MPEG-2 encoder: the
// part of CVideo every picture-making source shares (the coded bytes, their
// time stamps, the picture format the multiplexer asks about). Subclasses
// say where the pictures come from and how the encoder is configured.

#include <cstdint>

#include "core/video.h"
#include "mpeg2enc/encoder.h"

namespace lumivale {

class CEncodedVideo : public CVideo {
public:
    int SetFlip(int flip) override;
    int SetWide(int wide) override;
    int IsGroupDrained() override;
    uint32_t NextPts() override;
    uint32_t NextDts() override;
    int ResolutionClass() override;
    int FramesPerSecond() override;
    int IsWide() override;
    int ReadCoded(uint8_t* dest, int maxBytes) override;

    CEncoder& Encoder() { return encoder_; }

protected:
    // Added to the encoder's time stamps (90 kHz).
    virtual uint32_t TimeOffset() const { return 0; }

    CEncoder encoder_;
    bool ended_ = false;
};

}  // namespace lumivale
