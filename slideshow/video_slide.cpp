#include "slideshow/video_slide.h"

#include <system_error>

#include "core/diag_log.h"
#include "core/dvd_params.h"
#include "slideshow/photo_slide_source.h"

namespace lumivale {

CVideoSlide::CVideoSlide(CPhotoSlideSource& source) : source_(source) {}

CVideoSlide::~CVideoSlide() { StopComposer(); }

void CVideoSlide::StopComposer() {
    if (!composer_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    composer_.join();
}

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

int CVideoSlide::PictureCount() const { return source_.TotalFrames() + kTrailingPictures; }

int CVideoSlide::Start() {
    StopComposer();
    // Photos are whole pictures, not fields.
    encoder_.SetInterlace(0, 1);
    encoder_.SetPictureSource(this);
    encoder_.SetTotalFrames(PictureCount());
    if (!encoder_.Start()) return 0;
    head_ = tail_ = 0;
    stop_ = false;
    if (composeAhead_) {
        bool ok = true;
        for (CYUV420Image& slot : ring_) ok = ok && slot.Allocate(source_.Width(), source_.Height());
        try {
            if (ok) composer_ = std::thread([this, n = PictureCount()] { ComposeLoop(n); });
        } catch (const std::system_error&) {
            ok = false;
        }
        // Without memory or a thread, the pictures are composed on demand.
        if (!ok) composeAhead_ = false;
    }
    return 1;
}

void CVideoSlide::ComposeLoop(int count) {
    for (int i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || head_ - tail_ < kAhead; });
            if (stop_) return;
        }
        // The slot is the composer's alone until head_ moves past it.
        source_.NextFrame(ring_[size_t(head_ % kAhead)]);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++head_;
        }
        changed_.notify_all();
    }
}

int CVideoSlide::NextPicture(CYUV420Image& picture) {
    if (!composeAhead_ || !composer_.joinable()) {
        source_.NextFrame(picture);
        return 1;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The encoder asks for exactly the pictures the composer makes; past
    // them (never expected) the picture is black rather than a wait forever.
    if (tail_ >= PictureCount()) {
        picture.Clear();
        return 1;
    }
    changed_.wait(lock, [&] { return head_ > tail_; });
    const CYUV420Image& slot = ring_[size_t(tail_ % kAhead)];
    lock.unlock();
    if (slot.width == picture.width && slot.height == picture.height)
        picture.CopyFrom(slot);
    else
        picture.Clear();
    lock.lock();
    ++tail_;
    lock.unlock();
    changed_.notify_all();
    return 1;
}

}  // namespace lumivale
