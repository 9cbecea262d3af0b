#pragma once
// The video source of a title made from a media file: pictures from a
// CMediaDecoder coded by its own MPEG-2 encoder.

#include <cstdint>

#include "mpeg2enc/encoded_video.h"
#include "mpeg2enc/picture_source.h"

namespace lumivale {

class CMediaDecoder;

class CVideoDecoded : public CEncodedVideo, private CPictureSource {
public:
    // Expected picture count when the source's length is unknown.
    static constexpr int kUnknownLengthPictures = 432000;

    // `source` is opened by the caller (and given its range) and must outlive
    // this object; Start runs it and, unless SetInterlace was called, codes
    // the pictures with the source's interlacing and field order.
    explicit CVideoDecoded(CMediaDecoder& source);
    ~CVideoDecoded() override;

    void SetInterlace(int interlaced, int topFieldFirst) override;
    int SetStartSeconds(int seconds) override;
    // Configures the encoder and sets the source's target size and rate.
    int Open(const CDVDParams& params) override;
    int Start() override;

private:
    int NextPicture(CYUV420Image& picture) override;
    uint32_t TimeOffset() const override;

    CMediaDecoder& source_;
    int startSeconds_ = 0;
    bool interlaceSet_ = false;
};

}  // namespace lumivale
