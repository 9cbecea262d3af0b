#pragma once
// The video of a title: the pictures of a CPictureSource coded by our own
// MPEG-2 encoder, handed out as coded bytes with their time stamps and the
// picture format the multiplexer asks about.

#include <cstdint>

#include "core/video.h"
#include "mpeg2enc/encoder.h"
#include "mpeg2enc/picture_source.h"

namespace lumivale {

class CEncodedVideo final : public CVideo {
public:
    // `pictures` must outlive this object; it is stopped before the encoder
    // goes away.
    explicit CEncodedVideo(CPictureSource& pictures);
    ~CEncodedVideo() override;
    CEncodedVideo(const CEncodedVideo&) = delete;
    CEncodedVideo& operator=(const CEncodedVideo&) = delete;

    int SetFlip(int flip) override;
    int SetWide(int wide) override;
    int IsGroupDrained() override;
    uint32_t NextPts() override;
    uint32_t NextDts() override;
    uint32_t LastPts() override;
    // Prepares the picture source and configures the encoder.
    int Open(const CDVDParams& params) override;
    int ResolutionClass() override;
    int FramesPerSecond() override;
    int IsWide() override;
    int ReadCoded(uint8_t* dest, int maxBytes) override;
    // Applies the source's description, starts the encoder, then the source.
    int Start() override;

    CEncoder& Encoder() { return encoder_; }

private:
    CPictureSource& pictures_;
    CEncoder encoder_;
    bool ended_ = false;
};

}  // namespace lumivale
