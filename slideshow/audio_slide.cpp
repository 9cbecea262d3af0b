/*
 * Turns a photo slide source into one slide's audio stream by wrapping a CPcmAudio around a
 * Supply. The Supply reads the source's audio, or produces silence for the picture's length when
 * the source has no segments. Until Open succeeds every query reports no stream. Once ReadCoded
 * returns 0, the slide is ended and the timing and pending queries report end of stream.
 */
#include "slideshow/audio_slide.h"

#include <algorithm>
#include <cstring>

#include "slideshow/photo_slide_source.h"

namespace lumivale {

int CAudioSlide::Supply::ReadPcm(uint8_t* dest, int bytes) {
    if (!silent) return source_.ReadAudio(dest, bytes);
    // Silence is handed out in whole 4-byte units up to silenceLeft, so a 10-byte request gets 8.
    const int n = int(std::min<int64_t>(bytes & ~3, silenceLeft));
    if (n <= 0) return 0;
    std::memset(dest, 0, size_t(n));
    silenceLeft -= n;
    return n;
}

CAudioSlide::CAudioSlide(CPhotoSlideSource& source) : source_(source), supply_(source) {}

CAudioSlide::~CAudioSlide() = default;

int CAudioSlide::Open(int delayMs) {
    ended_ = false;
    // Resetting ended_ and the silence budget lets Open be called again; each call replaces the
    // previous CPcmAudio.
    supply_.silent = source_.Segments().empty();
    supply_.silenceLeft = supply_.silent ? source_.PictureLengthPcmBytes() : 0;
    pcm_ = std::make_unique<CPcmAudio>(supply_, source_.Compressed());
    if (!pcm_->Open(delayMs)) return 0;
    return 1;
}

AudioKind CAudioSlide::StreamKind() { return pcm_ ? pcm_->StreamKind() : AudioKind::kNone; }

int CAudioSlide::FirstAccessUnit() { return pcm_ ? pcm_->FirstAccessUnit() : 0; }

int CAudioSlide::FrameCount() { return pcm_ ? pcm_->FrameCount() : 0; }

int CAudioSlide::ReadCoded(uint8_t* dest, int maxBytes) {
    if (!pcm_ || ended_) return 0;
    const int n = pcm_->ReadCoded(dest, maxBytes);
    if (n == 0) ended_ = true;
    return n;
}

int CAudioSlide::PendingFrameBytes() { return pcm_ && !ended_ ? pcm_->PendingFrameBytes() : 0; }

uint32_t CAudioSlide::NextTime() { return pcm_ && !ended_ ? pcm_->NextTime() : kEndOfStream; }

uint32_t CAudioSlide::NextPts() { return pcm_ && !ended_ ? pcm_->NextPts() : kEndOfStream; }

}  // namespace lumivale
