#pragma once
// The pictures of a title made from a media file: a CMediaDecoder's pictures
// at the build's size and rate, with the source's own scan and shape.

#include <cstdint>

#include "mpeg2enc/picture_source.h"

namespace lumivale {

class CMediaDecoder;

class CDecodedPictures final : public CPictureSource {
public:
    // Expected picture count when the source's length is unknown.
    static constexpr int kUnknownLengthPictures = 432000;

    // `source` is opened by the caller (and given its range) and must outlive
    // this object; Run runs it, Stop stops it.
    explicit CDecodedPictures(CMediaDecoder& source) : source_(source) {}

    // Sets the source's target size and rate.
    int Prepare(const CDVDParams& params) override;
    // The source's interlacing and field order, 16:9 for pictures wider than
    // that, and its length in pictures.
    PictureDescription Describe(double pictureRate) override;
    int Run(const EncoderAssist& encoder) override;
    void Stop() override;
    uint32_t TimeOffset() const override;
    int NextPicture(CYUV420Image& picture) override;

private:
    CMediaDecoder& source_;
};

}  // namespace lumivale
