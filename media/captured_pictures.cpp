/*
 * Puts a CCaptureSource behind the encoder's picture source: Prepare gives the capture its target
 * size, rate and length before Run starts it, and each NextPicture reads the capture's next
 * picture.
 */
#include "media/captured_pictures.h"

#include "core/dvd_params.h"
#include "media/capture_source.h"

namespace lumivale {

int CCapturedPictures::Prepare(const CDVDParams& params) {
    source_.SetTarget(params.width, params.height, params.frameRate);
    source_.SetLength(seconds_);
    return 1;
}

PictureDescription CCapturedPictures::Describe(double pictureRate) {
    PictureDescription d;
    // Truncated: 60 s at 29.97 gives 1,798 pictures.
    d.pictureCount = static_cast<int>(seconds_ * pictureRate);
    d.ownScan = true;
    d.interlaced = source_.Interlaced();
    d.topFieldFirst = source_.TopFieldFirst();
    return d;
}

int CCapturedPictures::Run(const EncoderAssist& /*encoder*/) { return source_.Run(); }

void CCapturedPictures::Stop() { source_.Stop(); }

int CCapturedPictures::NextPicture(CYUV420Image& picture) { return source_.ReadPicture(picture); }

}  // namespace lumivale
