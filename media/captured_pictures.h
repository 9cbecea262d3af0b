#pragma once
// The pictures of a captured scene, for the encoder: a CCaptureSource's
// pictures at the build's size and rate, with the device's scan.

#include "mpeg2enc/picture_source.h"

namespace lumivale {

class CCaptureSource;

class CCapturedPictures final : public CPictureSource {
public:
    // `source` is opened by the caller and must outlive this object; Run
    // starts the capture, Stop ends it.
    CCapturedPictures(CCaptureSource& source, int seconds) : source_(source), seconds_(seconds) {}

    // Sets the capture's target size, rate and length.
    int Prepare(const CDVDParams& params) override;
    // The scene's length in pictures and the device's scan.
    PictureDescription Describe(double pictureRate) override;
    int Run(const EncoderAssist& encoder) override;
    void Stop() override;
    uint32_t TimeOffset() const override { return 0; }
    int NextPicture(CYUV420Image& picture) override;

private:
    CCaptureSource& source_;
    int seconds_;
};

}  // namespace lumivale
