#include "slideshow/slide_pictures.h"

#include <algorithm>
#include <system_error>

#include "core/diag_log.h"
#include "core/dvd_params.h"
#include "slideshow/photo_slide_source.h"

namespace lumivale {

CSlidePictures::CSlidePictures(CPhotoSlideSource& source) : source_(source) {}

CSlidePictures::~CSlidePictures() { Stop(); }

void CSlidePictures::Stop() {
    if (!composer_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    composer_.join();
}

int CSlidePictures::Prepare(const CDVDParams& params) {
    // Pictures of another size than the encoder's would come out black.
    if (params.width != source_.Width() || params.height != source_.Height()) {
        Log("slide show: pictures are %dx%d but the build codes %dx%d", source_.Width(), source_.Height(),
            params.width, params.height);
        return 0;
    }
    return 1;
}

int CSlidePictures::PictureCount() const { return source_.TotalFrames() + kTrailingPictures; }

PictureDescription CSlidePictures::Describe(double /*pictureRate*/) {
    PictureDescription d;
    d.pictureCount = PictureCount();
    // Photos are whole pictures, not fields.
    d.ownScan = true;
    d.interlaced = 0;
    d.topFieldFirst = 1;
    return d;
}

int CSlidePictures::Run(const EncoderAssist& encoder) {
    Stop();
    assist_ = encoder.assist;
    head_ = tail_ = 0;
    stop_ = false;
    given_.valid = false;
    havePrevious_ = false;
    const int w = source_.Width(), h = source_.Height();
    // Without room for the search the encoder searches itself.
    search_ = MakeMotionAhead(w, h);
    if (search_ && !composeAhead_ && !previous_.Allocate(w, h)) search_.reset();
    if (composeAhead_) {
        // Slices opening wake the composer when it waits for room.
        if (encoder.setSignal)
            encoder.setSignal([this] {
                { std::lock_guard<std::mutex> lock(mutex_); }
                changed_.notify_all();
            });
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

void CSlidePictures::ComposeLoop(int count) {
    // A picture is handed to the encoder (head_ moves past it) only once the
    // next one has been searched in it: the encoder takes a picture by
    // swapping buffers with its slot.
    auto publish = [&](int64_t upTo) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            head_ = upTo;
        }
        changed_.notify_all();
    };
    for (int i = 0; i < count; ++i) {
        {
            // Slot i % kAhead last held picture i - kAhead, which the
            // encoder must have taken. While it has not, this thread codes
            // slices of the encoder's current picture, if any are open.
            std::unique_lock<std::mutex> lock(mutex_);
            while (!stop_ && i - tail_ >= kAhead) {
                lock.unlock();
                if (assist_) assist_();
                lock.lock();
                if (stop_ || i - tail_ < kAhead) break;
                changed_.wait(lock);
            }
            if (stop_) return;
        }
        const size_t slot = size_t(i % kAhead);
        source_.NextFrame(ring_[slot]);
        SearchMotion(ring_[slot], i > 0 ? &ring_[size_t((i - 1) % kAhead)] : nullptr, ringMotion_[slot]);
        if (i > 0) publish(i);
    }
    publish(count);
}

int CSlidePictures::NextPicture(CYUV420Image& picture) {
    if (!composeAhead_ || !composer_.joinable()) {
        source_.NextFrame(picture);
        SearchMotion(picture, havePrevious_ ? &previous_ : nullptr, given_);
        if (previous_.width == picture.width && previous_.height == picture.height) {
            previous_.CopyFrom(picture);
            havePrevious_ = true;
        }
        return 1;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The encoder asks for exactly the pictures the composer makes; past
    // them (never expected) the picture is black rather than a wait forever.
    if (tail_ >= PictureCount()) {
        picture.Clear();
        given_.valid = false;
        return 1;
    }
    changed_.wait(lock, [&] { return head_ > tail_; });
    CYUV420Image& slot = ring_[size_t(tail_ % kAhead)];
    lock.unlock();
    if (slot.width == picture.width && slot.height == picture.height) {
        // The slot is the encoder's until tail_ moves past it: it takes the
        // picture by exchanging buffers (the slot gets the encoder's last
        // picture, which the composer overwrites in its turn).
        picture.Swap(slot);
        const Motion& m = ringMotion_[size_t(tail_ % kAhead)];
        given_.valid = m.valid;
        if (m.valid) {
            given_.x.assign(m.x.begin(), m.x.end());
            given_.y.assign(m.y.begin(), m.y.end());
        }
    } else {
        picture.Clear();
        given_.valid = false;
    }
    lock.lock();
    ++tail_;
    lock.unlock();
    changed_.notify_all();
    return 1;
}

bool CSlidePictures::TakeMotion(int macroblocks, int32_t* vectorX, int32_t* vectorY) {
    const size_t n = given_.x.size();
    if (!given_.valid || macroblocks != int(n)) return false;
    std::copy(given_.x.begin(), given_.x.end(), vectorX);
    std::copy(given_.y.begin(), given_.y.end(), vectorY);
    return true;
}

// Searching the composed pictures, not the encoder's reconstructions, lets
// the search run where the pictures are made, beside the encoder. The
// encoder then only checks each vector against its reconstruction and
// refines it by half a sample (measured: the same quality as its own search).
void CSlidePictures::SearchMotion(const CYUV420Image& picture, const CYUV420Image* previous, Motion& out) {
    out.valid = search_ && search_->Search(picture, previous, out.x, out.y);
}

}  // namespace lumivale
