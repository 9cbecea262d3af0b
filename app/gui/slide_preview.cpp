/*
 * Plays a slide-show preview by composing pictures on a worker thread and releasing each one from
 * a GUI timer when the clock reaches its time. Start launches Compose on composer_ and hands the
 * sound player a producer built by ShowSound. Compose pushes numbered pictures into ready_ under
 * mutex_ and waits on room_ while kPicturesAhead are queued. ShowDue runs every 5 ms from tick_,
 * takes every due picture, emits the newest and wakes the composer. The clock is the sound's heard
 * position, or the wall clock when there is no sound or the sound fails.
 */
#include "app/gui/slide_preview.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "app/gui/pcm_player.h"
#include "app/gui/screen_picture.h"
#include "slideshow/photo_slide_source.h"

namespace lumivale::gui {

namespace {

// Small pictures: the compositor takes its picture rate from the height
// (288 lines are PAL's, 25 a second; 240 are NTSC's, 29.97).
constexpr int kNtscWidth = 320, kNtscHeight = 240;
constexpr int kPalWidth = 352, kPalHeight = 288;

// The show's sound for the preview: the disc's sound time line, padded with
// silence or cut so that it lasts exactly as long as the pictures; its clock
// then carries the pictures from the first to the last.
CPcmPlayer::Producer ShowSound(const CSlideShowList& list, int width, int height, double rate) {
    // The source is set up on the first call rather than here; left counts the PCM bytes still
    // owed, so the stream ends exactly at the pictures' length.
    struct State {
        CPhotoSlideSource source;
        bool filled = false;
        int64_t left = 0;
    };
    auto state = std::make_shared<State>();
    return [state, list, width, height, rate](uint8_t* buffer, int bytes) {
        if (!state->filled) {
            state->source.Setup(width, height, rate);
            list.FillSource(state->source);
            state->left = state->source.PictureLengthPcmBytes();
            state->filled = true;
        }
        // The request is capped by what is left and rounded down to a multiple of 4. For example,
        // 1030 bytes asked with 1000 left gives 1000, and with 2000 left gives 1028; once left
        // reaches 0 the producer returns 0.
        const int n = int(std::min<int64_t>(bytes, state->left)) & ~3;
        const int got = state->source.ReadAudio(buffer, n);
        // Whatever ReadAudio did not supply is zeroed, which pads the sound with silence up to the
        // pictures' length.
        std::memset(buffer + got, 0, size_t(n - got));
        state->left -= n;
        return n;
    };
}

}  // namespace

CSlidePreview::CSlidePreview(QObject* parent) : QObject(parent) {
    sound_ = new CPcmPlayer(this);
    tick_ = new QTimer(this);
    tick_->setTimerType(Qt::PreciseTimer);
    tick_->setInterval(5);
    connect(tick_, &QTimer::timeout, this, &CSlidePreview::ShowDue);
    // Marks the sound as over, which makes ShowDue treat every remaining picture as due.
    connect(sound_, &CPcmPlayer::Finished, this, [this] { soundEnded_ = true; });
    // On a failure during a run, the pictures switch to the wall clock, starting from the last
    // time heard, so they keep their place instead of jumping back to zero.
    connect(sound_, &CPcmPlayer::Failed, this, [this] {
        if (!running_ || !withSound_) return;
        wallClockFromMs_ = lastHeardMs_;
        wallClock_.start();
        withSound_ = false;
        soundProblem_ = sound_->ErrorText();
    });
}

CSlidePreview::~CSlidePreview() { Stop(); }

void CSlidePreview::Start(const CSlideShowList& list, bool pal) {
    // Joins any earlier composer thread first; assigning to a std::thread that is still joinable
    // would terminate the program.
    Stop();
    const int width = pal ? kPalWidth : kNtscWidth;
    const int height = pal ? kPalHeight : kNtscHeight;
    rate_ = pal ? 25.0 : 29.97;
    stop_ = false;
    // Stays -1 until Compose knows the count; ShowDue's end test requires a count above zero.
    pictures_ = -1;
    shown_ = -1;
    skipped_ = 0;
    soundEnded_ = false;
    ready_.clear();
    // std::thread copies its arguments, so the thread works on its own copy of the list.
    composer_ = std::thread(&CSlidePreview::Compose, this, list, width, height);
    withSound_ = sound_->Start(ShowSound(list, width, height, rate_));
    soundProblem_ = withSound_ ? QString() : sound_->ErrorText();
    wallClock_.start();
    wallClockFromMs_ = 0;
    lastHeardMs_ = 0;
    running_ = true;
    tick_->start();
}

void CSlidePreview::Stop() {
    tick_->stop();
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    if (composer_.joinable()) composer_.join();
    sound_->Stop();
    ready_.clear();
    running_ = false;
}

void CSlidePreview::Compose(CSlideShowList list, int width, int height) {
    CPhotoSlideSource source;
    source.Setup(width, height, rate_);
    list.FillSource(source);
    const int count = source.TotalFrames() + 5;
    {
        std::lock_guard lock(mutex_);
        pictures_ = count;
    }
    CYUV420Image yuv;
    yuv.Allocate(width, height);
    for (int i = 0; i < count; ++i) {
        source.NextFrame(yuv);
        QImage picture = ScreenPicture(yuv);
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stop_ || ready_.size() < kPicturesAhead; });
        // Returns without pushing, so Stop's join can finish.
        if (stop_) return;
        ready_.push_back(Composed{i, std::move(picture)});
    }
}

qint64 CSlidePreview::ClockMs() {
    if (!withSound_) return wallClockFromMs_ + wallClock_.elapsed();
    // Taking the maximum keeps the clock from stepping back. It also records the position that the
    // Failed handler resumes from.
    lastHeardMs_ = std::max(lastHeardMs_, sound_->HeardMs());
    return lastHeardMs_;
}

void CSlidePreview::ShowDue() {
    // The picture whose time the sound has reached; once the sound is over
    // every picture is due.
    const qint64 due = soundEnded_ ? std::numeric_limits<int>::max()
                                   : qint64(std::floor(double(ClockMs()) * rate_ / 1000.0));
    Composed latest{-1, QImage()};
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        count = pictures_;
        // Takes every queued picture up to due, keeps only the newest and counts each one passed
        // over as skipped. For example, at 1000 ms and 25 a second due is 25; with pictures 23 to
        // 26 queued, 23 and 24 are skipped, 25 is shown and 26 stays.
        while (!ready_.empty() && ready_.front().number <= due) {
            if (latest.number >= 0) ++skipped_;
            latest = std::move(ready_.front());
            ready_.pop_front();
        }
    }
    // Wakes the composer after the lock is released, so it can refill the room just made.
    room_.notify_all();
    if (latest.number >= 0) {
        shown_ = latest.number;
        emit Picture(latest.picture, latest.number);
    }
    // The end: the last picture shown and its time over.
    if (count > 0 && shown_ == count - 1 && (soundEnded_ || ClockMs() * rate_ >= count * 1000.0)) {
        // The end is reached when the last picture is shown and its time has passed. For example,
        // with 100 pictures at 25 a second the run ends at 4000 ms, or as soon as the sound has
        // finished.
        Stop();
        emit Finished();
    }
}

}  // namespace lumivale::gui
