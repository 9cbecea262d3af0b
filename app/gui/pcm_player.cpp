#include "app/gui/pcm_player.h"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <cstring>
#include <vector>

#include "slideshow/photo_slide_source.h"

namespace lumivale::gui {

// The chunks the feeder has made and the sink has not yet taken: a ring the
// feeder fills (blocking while it is full) and the sink empties (never
// blocking: with nothing ready it gets nothing and waits a period).
class CPcmPlayer::CReadyPcm : public QIODevice {
public:
    CReadyPcm() : ring_(size_t(kChunkBytes) * kChunksAhead) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }

    // Feeder side. False once the sound was stopped.
    bool Put(const uint8_t* data, int bytes) {
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return stopped_ || ring_.size() - used_ >= size_t(bytes); });
            if (stopped_) return false;
            // Into the free space after the data, wrapping round the end.
            const size_t tail = (head_ + used_) % ring_.size();
            const size_t first = std::min(size_t(bytes), ring_.size() - tail);
            std::memcpy(ring_.data() + tail, data, first);
            std::memcpy(ring_.data(), data + first, size_t(bytes) - first);
            used_ += size_t(bytes);
        }
        // A sink that found nothing ready stops asking until told (on its thread).
        QMetaObject::invokeMethod(this, [this] { emit readyRead(); }, Qt::QueuedConnection);
        return true;
    }
    void MarkEnd() {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    void StopFeeding() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        room_.notify_all();
    }
    // Everything the producer gave has been taken by the sink.
    bool Drained() const {
        std::lock_guard lock(mutex_);
        return ended_ && used_ == 0;
    }
    qint64 TakenBytes() const {
        std::lock_guard lock(mutex_);
        return taken_;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        std::lock_guard lock(mutex_);
        const size_t n = std::min(size_t(std::max<qint64>(maxSize, 0)), used_) & ~size_t(3);
        const size_t first = std::min(n, ring_.size() - head_);
        std::memcpy(data, ring_.data() + head_, first);
        std::memcpy(data + first, ring_.data(), n - first);
        head_ = (head_ + n) % ring_.size();
        used_ -= n;
        taken_ += qint64(n);
        if (n) room_.notify_all();
        return qint64(n);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::vector<uint8_t> ring_;
    size_t head_ = 0, used_ = 0;
    qint64 taken_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
};

CPcmPlayer::CPcmPlayer(QObject* parent) : QObject(parent) {
    endCheck_ = new QTimer(this);
    endCheck_->setInterval(20);
    connect(endCheck_, &QTimer::timeout, this, &CPcmPlayer::CheckEnd);
}

CPcmPlayer::~CPcmPlayer() { Stop(); }

QAudioFormat CPcmPlayer::Format() {
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

bool CPcmPlayer::Start(Producer producer) {
    Stop();
    error_.clear();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        error_ = QStringLiteral("no sound output");
        return false;
    }
    if (!device.isFormatSupported(Format())) {
        error_ = QStringLiteral("%1 does not play 48 kHz 16-bit stereo").arg(device.description());
        return false;
    }
    ready_ = std::make_unique<CReadyPcm>();
    sink_ = new QAudioSink(device, Format(), this);
    // A fifth of a second on the server: short enough to stop at once and for
    // the server to render in small blocks, long enough for a busy UI thread.
    sink_->setBufferSize(kBytesPerSecond / 5);
    feeder_ = std::thread(&CPcmPlayer::Feed, this, std::move(producer));
    sink_->start(ready_.get());
    connect(sink_, &QAudioSink::stateChanged, this, &CPcmPlayer::CheckState, Qt::QueuedConnection);
    if (sink_->error() != QAudio::NoError) {
        error_ = QStringLiteral("%1 cannot be opened").arg(device.description());
        Stop();
        return false;
    }
    endCheck_->start();
    return true;
}

void CPcmPlayer::Feed(Producer producer) {
    std::vector<uint8_t> chunk(kChunkBytes);
    for (;;) {
        const int n = std::clamp(producer(chunk.data(), kChunkBytes), 0, kChunkBytes) & ~3;
        if (n > 0 && !ready_->Put(chunk.data(), n)) return;
        if (n < kChunkBytes) break;
    }
    ready_->MarkEnd();
}

void CPcmPlayer::CheckEnd() {
    if (!sink_ || !ready_->Drained()) return;
    if (!drainedSince_.isValid()) drainedSince_.start();
    // The sink has taken the last bytes; the sound is over once they are
    // heard (or, should its clock stall, a second later).
    const qint64 heardBytes = HeardMs() * kBytesPerSecond / 1000;
    if (heardBytes + kBytesPerSecond / 100 < ready_->TakenBytes() && drainedSince_.elapsed() < 1000) return;
    Stop();
    emit Finished();
}

void CPcmPlayer::CheckState() {
    if (!sink_ || sink_->state() != QAudio::StoppedState) return;
    error_ = QStringLiteral("the sound server stopped the sound (error %1)").arg(int(sink_->error()));
    Stop();
    emit Failed();
}

void CPcmPlayer::Stop() {
    endCheck_->stop();
    drainedSince_.invalidate();
    if (ready_) ready_->StopFeeding();
    if (feeder_.joinable()) feeder_.join();
    // Out of sight before it goes: the sink delivers queued events while it
    // is deleted, and what they call must find no player running.
    if (QAudioSink* sink = std::exchange(sink_, nullptr)) {
        disconnect(sink, nullptr, this, nullptr);
        sink->stop();
        delete sink;
    }
    ready_.reset();
}

qint64 CPcmPlayer::HeardMs() const { return sink_ ? sink_->processedUSecs() / 1000 : 0; }

CPcmPlayer::Producer FileSound(const std::string& path) {
    auto source = std::make_shared<CPhotoSlideSource>();
    auto opened = std::make_shared<bool>(false);
    return [source, opened, path](uint8_t* buffer, int bytes) {
        if (!*opened) {
            // One music file and nothing else: the show's sound is that file.
            source->AddMusic(path);
            source->BuildAudioTimeline();
            *opened = true;
        }
        return source->ReadAudio(buffer, bytes);
    };
}

}  // namespace lumivale::gui
