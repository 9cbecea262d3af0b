#include "app/gui/narration_recorder.h"

#include <QAudioSource>
#include <QIODevice>
#include <algorithm>
#include <cstdlib>

#include "app/gui/gui_text.h"
#include "slideshow/wav_writer.h"

namespace lumivale::gui {

namespace {

// The format asked of the input: the slide show's own when the device takes
// it (no conversion later), else the device's own rate and channels in
// 16-bit samples, which the WAV file holds as well.
QAudioFormat RecordingFormat(const QAudioDevice& device) {
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(format)) return format;
    format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(std::clamp(format.channelCount(), 1, 2));
    return device.isFormatSupported(format) ? format : QAudioFormat();
}

}  // namespace

CNarrationRecorder::CNarrationRecorder(QObject* parent) : QObject(parent) {}

CNarrationRecorder::~CNarrationRecorder() { Abandon(); }

bool CNarrationRecorder::Start(const QAudioDevice& device, const std::string& wavPath) {
    Abandon();
    error_.clear();
    if (device.isNull()) {
        error_ = Text(text::kNoMicrophone);
        return false;
    }
    const QAudioFormat format = RecordingFormat(device);
    if (!format.isValid()) {
        error_ = Text(text::kMicrophoneFormat, device.description());
        return false;
    }
    writer_ = std::make_unique<CWavWriter>();
    if (!writer_->Open(wavPath, format.sampleRate(), format.channelCount(), 16)) {
        error_ = Q(writer_->ErrorText());
        writer_.reset();
        return false;
    }
    channels_ = format.channelCount();
    bytesPerSecond_ = format.sampleRate() * channels_ * 2;
    source_ = std::make_unique<QAudioSource>(device, format);
    // Small blocks: the meter moves smoothly, and little is left unread at Stop.
    source_->setBufferSize(bytesPerSecond_ / 20);
    input_ = source_->start();
    if (!input_ || source_->error() != QAudio::NoError) {
        error_ = Text(text::kMicrophoneFormat, device.description());
        Abandon();
        return false;
    }
    connect(input_, &QIODevice::readyRead, this, &CNarrationRecorder::TakeSamples);
    return true;
}

void CNarrationRecorder::TakeSamples() {
    if (!input_ || !writer_) return;
    const QByteArray samples = input_->readAll();
    if (samples.isEmpty()) return;
    const int bytes = int(samples.size()) & ~1;
    writer_->Write(reinterpret_cast<const uint8_t*>(samples.constData()), bytes);
    int peak = 0;
    const auto* s = reinterpret_cast<const int16_t*>(samples.constData());
    for (int i = 0; i < bytes / 2; ++i) peak = std::max(peak, std::abs(int(s[i])));
    emit Progress(peak / 32768.0, RecordedMs());
}

bool CNarrationRecorder::Stop() {
    if (!source_) return false;
    TakeSamples();
    CloseInput();
    const bool whole = writer_->Close() != 0;
    if (!whole) error_ = Q(writer_->ErrorText());
    writer_.reset();
    return whole;
}

void CNarrationRecorder::Abandon() {
    CloseInput();
    if (writer_ && writer_->IsOpen()) writer_->Abandon();
    writer_.reset();
}

void CNarrationRecorder::CloseInput() {
    // The input goes with the source. Deleted here, while the window is
    // whole: the sound system's source still delivers queued events as it goes.
    if (input_) disconnect(input_, nullptr, this, nullptr);
    input_ = nullptr;
    if (source_) source_->stop();
    source_.reset();
}

qint64 CNarrationRecorder::RecordedMs() const {
    return writer_ && bytesPerSecond_ ? writer_->DataBytes() * 1000 / bytesPerSecond_ : 0;
}

}  // namespace lumivale::gui
