#pragma once
// The video source of a title made from a media file: pictures from a
// CMediaDecoder coded by its own MPEG-2 encoder.

#include <cstdint>

#include "core/video.h"
#include "mpeg2enc/encoder.h"
#include "mpeg2enc/picture_source.h"

namespace lumivale {

class CMediaDecoder;

class CVideoDecoded : public CVideo, private CPictureSource {
public:
    // Expected picture count when the source's length is unknown.
    static constexpr int kUnknownLengthPictures = 432000;

    // `source` is opened by the caller (and given its range) and must outlive
    // this object; Start runs it and, unless SetInterlace was called, codes
    // the pictures with the source's interlacing and field order.
    explicit CVideoDecoded(CMediaDecoder& source);
    ~CVideoDecoded() override;

    int SetFlip(int flip) override;
    int SetWide(int wide) override;
    void SetInterlace(int interlaced, int topFieldFirst) override;
    int SetStartSeconds(int seconds) override;
    int IsGroupDrained() override;
    uint32_t NextPts() override;
    uint32_t NextDts() override;
    // Configures the encoder and sets the source's target size and rate.
    int Open(const CDVDParams& params) override;
    int ResolutionClass() override;
    int FramesPerSecond() override;
    int IsWide() override;
    int ReadCoded(uint8_t* dest, int maxBytes) override;
    int Start() override;

    CEncoder& Encoder() { return encoder_; }

private:
    int NextPicture(CYUV420Image& picture) override;
    uint32_t SourceOffset() const;

    CMediaDecoder& source_;
    CEncoder encoder_;
    int startSeconds_ = 0;
    bool ended_ = false;
    bool interlaceSet_ = false;
};

}  // namespace lumivale
