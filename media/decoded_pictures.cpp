#include "media/decoded_pictures.h"

#include "core/dvd_params.h"
#include "core/media_time.h"
#include "media/media_decoder.h"

namespace lumivale {

int CDecodedPictures::Prepare(const CDVDParams& params) {
    source_.SetTarget(params.width, params.height, params.frameRate);
    return 1;
}

PictureDescription CDecodedPictures::Describe(double pictureRate) {
    PictureDescription d;
    if (source_.HasVideo()) {
        d.wide = source_.SourceWidth() * 9 > source_.SourceHeight() * 16;
        // The source's own scan, from its bytes or its stream headers.
        d.ownScan = true;
        d.interlaced = source_.OneField() ? 0 : source_.Interlaced();
        d.topFieldFirst = source_.TopFieldFirst();
    }
    const int64_t duration = source_.Duration();
    d.pictureCount = duration < 0 ? kUnknownLengthPictures
                                  : static_cast<int>(duration * pictureRate / kMediaUnitsPerSecond);
    return d;
}

int CDecodedPictures::Run(const EncoderAssist& /*encoder*/) { return source_.Run(); }

void CDecodedPictures::Stop() { source_.Stop(); }

uint32_t CDecodedPictures::TimeOffset() const {
    // A first picture that starts before the range start (the decoder can
    // only begin at whole pictures) moves the video's clock by the difference.
    return static_cast<uint32_t>(MediaTimeTo90k(source_.VideoClockShift()));
}

int CDecodedPictures::NextPicture(CYUV420Image& picture) { return source_.ReadPicture(picture); }

}  // namespace lumivale
