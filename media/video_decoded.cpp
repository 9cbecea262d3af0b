#include "media/video_decoded.h"

#include "core/dvd_params.h"
#include "core/media_time.h"
#include "media/media_decoder.h"

namespace lumivale {

CVideoDecoded::CVideoDecoded(CMediaDecoder& source) : source_(source) {}

CVideoDecoded::~CVideoDecoded() { source_.Stop(); }

void CVideoDecoded::SetInterlace(int interlaced, int topFieldFirst) {
    encoder_.SetInterlace(interlaced, topFieldFirst);
    interlaceSet_ = true;
}

int CVideoDecoded::SetStartSeconds(int seconds) {
    startSeconds_ = seconds;
    return 1;
}

uint32_t CVideoDecoded::TimeOffset() const {
    // A first picture that starts before the range start (the decoder can
    // only begin at whole pictures) moves the video's clock by the difference.
    return static_cast<uint32_t>(MediaTimeTo90k(source_.VideoClockShift()));
}

int CVideoDecoded::Open(const CDVDParams& params) {
    source_.SetTarget(params.width, params.height, params.frameRate);
    return encoder_.InitFromParams(params);
}

int CVideoDecoded::Start() {
    if (source_.HasVideo() && source_.SourceWidth() * 9 > source_.SourceHeight() * 16) encoder_.SetAspectRatio(3);
    // The source's own scan (from its bytes or its stream headers) unless
    // the caller has said otherwise.
    if (!interlaceSet_ && source_.HasVideo())
        encoder_.SetInterlace(source_.OneField() ? 0 : source_.Interlaced(), source_.TopFieldFirst());
    encoder_.SetPictureSource(this);
    int64_t duration = source_.Duration();
    encoder_.SetTotalFrames(duration < 0 ? kUnknownLengthPictures
                                         : static_cast<int>(duration * encoder_.FrameRate() / kMediaUnitsPerSecond));
    if (!source_.Run()) return 0;
    return encoder_.Start();
}

int CVideoDecoded::NextPicture(CYUV420Image& picture) { return source_.ReadPicture(picture); }

}  // namespace lumivale
