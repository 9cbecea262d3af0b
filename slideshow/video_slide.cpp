#include "slideshow/video_slide.h"

#include "core/diag_log.h"
#include "core/dvd_params.h"
#include "slideshow/photo_slide_source.h"

namespace lumivale {

CVideoSlide::CVideoSlide(CPhotoSlideSource& source) : source_(source) {}

CVideoSlide::~CVideoSlide() = default;

int CVideoSlide::SetFlip(int flip) {
    encoder_.SetFlip(flip);
    return 1;
}

int CVideoSlide::SetWide(int wide) {
    encoder_.SetAspectRatio(wide ? 3 : 2);
    return 1;
}

int CVideoSlide::IsGroupDrained() { return encoder_.IsGroupDrained() ? 1 : 0; }

uint32_t CVideoSlide::NextPts() { return ended_ ? kEndOfStream : encoder_.NextPts(); }

uint32_t CVideoSlide::NextDts() { return ended_ ? kEndOfStream : encoder_.NextDts(); }

int CVideoSlide::Open(const CDVDParams& params) {
    // Pictures of another size than the encoder's would come out black.
    if (params.width != source_.Width() || params.height != source_.Height()) {
        Log("slide show: pictures are %dx%d but the build codes %dx%d", source_.Width(), source_.Height(),
            params.width, params.height);
        return 0;
    }
    ended_ = false;
    return encoder_.InitFromParams(params);
}

int CVideoSlide::ResolutionClass() {
    const int w = encoder_.OutputWidth();
    if (w == 720) return 0;
    if (w == 704) return 1;
    return 2 + (encoder_.OutputHeight() < 401 ? 1 : 0);
}

int CVideoSlide::FramesPerSecond() { return encoder_.FrameRate() > 26.0 ? 30 : 25; }

int CVideoSlide::IsWide() { return encoder_.AspectRatio() == 3 ? 1 : 0; }

int CVideoSlide::ReadCoded(uint8_t* dest, int maxBytes) {
    if (ended_) return 0;
    const int n = encoder_.Read(dest, maxBytes);
    if (n == 0) ended_ = true;
    return n;
}

int CVideoSlide::PictureCount() const { return source_.TotalFrames() + kTrailingPictures; }

int CVideoSlide::Start() {
    // Photos are whole pictures, not fields.
    encoder_.SetInterlace(0, 1);
    encoder_.SetPictureSource(this);
    encoder_.SetTotalFrames(PictureCount());
    return encoder_.Start();
}

int CVideoSlide::NextPicture(CYUV420Image& picture) {
    source_.NextFrame(picture);
    return 1;
}

}  // namespace lumivale
