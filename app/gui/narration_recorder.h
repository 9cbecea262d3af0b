#pragma once
// Records a slide's narration from a sound input (the microphone) into its
// WAV file through Qt Multimedia, telling how loud the last moment was and
// how long the recording is as it goes. The samples go to the file as they
// come, through the WAV writer, so a long narration costs no memory and an
// earlier narration of the slide survives a recording that fails.

#include <QAudioDevice>
#include <QObject>
#include <QAudioSource>
#include <QString>
#include <memory>
#include <string>

class QIODevice;

namespace lumivale {
class CWavWriter;
}

namespace lumivale::gui {

class CNarrationRecorder : public QObject {
    Q_OBJECT
public:
    explicit CNarrationRecorder(QObject* parent = nullptr);
    ~CNarrationRecorder() override;

    // Starts recording `device` into `wavPath`. False, with ErrorText(), when
    // the device is missing or refuses every format the file can hold, or
    // the file cannot be started.
    bool Start(const QAudioDevice& device, const std::string& wavPath);
    // Ends the recording. True only when the whole file was written.
    bool Stop();
    // Drops a recording in progress (its file is not written).
    void Abandon();
    bool IsRecording() const { return source_ != nullptr; }
    // Length of what has been recorded, in milliseconds.
    qint64 RecordedMs() const;
    QString ErrorText() const { return error_; }

signals:
    // The loudest sample of the latest stretch, 0..1, and the length so far.
    void Progress(double level, qint64 recordedMs);

private:
    void TakeSamples();
    // Ends the sound input (the file is left to the caller).
    void CloseInput();

    std::unique_ptr<QAudioSource> source_;
    QIODevice* input_ = nullptr;
    std::unique_ptr<CWavWriter> writer_;
    int bytesPerSecond_ = 0;
    int channels_ = 0;
    QString error_;
};

}  // namespace lumivale::gui
