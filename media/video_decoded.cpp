#include "media/video_decoded.h"

#include "core/dvd_params.h"
#include "core/media_time.h"
#include "media/media_decoder.h"

namespace lumivale {

CVideoDecoded::CVideoDecoded(CMediaDecoder& source) : source_(source) {}

CVideoDecoded::~CVideoDecoded() { source_.Stop(); }

int CVideoDecoded::SetFlip(int flip) {
    encoder_.SetFlip(flip);
    return 1;
}

int CVideoDecoded::SetWide(int wide) {
    encoder_.SetAspectRatio(wide ? 3 : 2);
    return 1;
}

void CVideoDecoded::SetInterlace(int interlaced, int topFieldFirst) {
    encoder_.SetInterlace(interlaced, topFieldFirst);
    interlaceSet_ = true;
}

int CVideoDecoded::SetStartSeconds(int seconds) {
    startSeconds_ = seconds;
    return 1;
}

int CVideoDecoded::IsGroupDrained() { return encoder_.IsGroupDrained() ? 1 : 0; }

uint32_t CVideoDecoded::SourceOffset() const {
    // A first picture that starts before the range start (the decoder can
    // only begin at whole pictures) moves the video's clock by the difference.
    int64_t first = source_.FirstVideoTime();
    int64_t start = source_.RangeStart();
    return first >= 0 && first < start ? static_cast<uint32_t>(MediaTimeTo90k(start - first)) : 0;
}

uint32_t CVideoDecoded::NextPts() {
    if (ended_) return kEndOfStream;
    return encoder_.NextPts() + SourceOffset();
}

uint32_t CVideoDecoded::NextDts() {
    if (ended_) return kEndOfStream;
    return encoder_.NextDts() + SourceOffset();
}

int CVideoDecoded::Open(const CDVDParams& params) {
    source_.SetTarget(params.width, params.height, params.frameRate);
    return encoder_.InitFromParams(params);
}

int CVideoDecoded::ResolutionClass() {
    int w = encoder_.OutputWidth();
    if (w == 720) return 0;
    if (w == 704) return 1;
    return 2 + (encoder_.OutputHeight() < 401 ? 1 : 0);
}

int CVideoDecoded::FramesPerSecond() { return encoder_.FrameRate() > 26.0 ? 30 : 25; }

int CVideoDecoded::IsWide() { return encoder_.AspectRatio() == 3 ? 1 : 0; }

int CVideoDecoded::ReadCoded(uint8_t* dest, int maxBytes) {
    if (ended_) return 0;
    int n = encoder_.Read(dest, maxBytes);
    if (n == 0) ended_ = true;
    return n;
}

int CVideoDecoded::Start() {
    if (source_.HasVideo() && source_.SourceWidth() * 9 > source_.SourceHeight() * 16) encoder_.SetAspectRatio(3);
    // The source's own scan (from its bytes or its stream headers) unless
    // the caller has said otherwise.
    if (!interlaceSet_ && source_.HasVideo()) encoder_.SetInterlace(source_.Interlaced(), source_.TopFieldFirst());
    encoder_.SetPictureSource(this);
    int64_t duration = source_.Duration();
    encoder_.SetTotalFrames(duration < 0 ? kUnknownLengthPictures
                                         : static_cast<int>(duration * encoder_.FrameRate() / kMediaUnitsPerSecond));
    if (!source_.Run()) return 0;
    return encoder_.Start();
}

int CVideoDecoded::NextPicture(CYUV420Image& picture) { return source_.ReadPicture(picture); }

}  // namespace lumivale
