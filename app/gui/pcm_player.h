#pragma once
// Plays the slide show's kind of sound (48 kHz 16-bit stereo PCM) on the
// desktop's sound server through Qt Multimedia. A thread of its own asks the
// producer for a quarter of a second at a time, three of them ahead, so a
// producer that decodes files never holds up the windows; the sink pulls from
// what is ready. The sink's own clock tells how much has been heard, which is
// what pictures shown with the sound follow.

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QAudioSink;
class QTimer;

namespace lumivale::gui {

class CPcmPlayer : public QObject {
    Q_OBJECT
public:
    // Fills up to `bytes` (a multiple of 4); fewer means the sound ends there.
    using Producer = std::function<int(uint8_t* buffer, int bytes)>;

    // What the producer is asked for at a time, and how many such chunks wait.
    static constexpr int kChunkBytes = 48000;
    static constexpr int kChunksAhead = 3;
    static constexpr int kBytesPerSecond = 192000;

    explicit CPcmPlayer(QObject* parent = nullptr);
    ~CPcmPlayer() override;

    // Starts the sound on the system's default output. False, with
    // ErrorText(), when there is no output or it refuses the format; the
    // producer is then never called.
    bool Start(Producer producer);
    // Stops at once (what is buffered is dropped).
    void Stop();
    bool IsPlaying() const { return sink_ != nullptr; }
    // Milliseconds of the sound that have been heard (0 before it starts).
    qint64 HeardMs() const;
    QString ErrorText() const { return error_; }

    static QAudioFormat Format();

signals:
    // The sound has played to its end (not after Stop).
    void Finished();
    // The sound server gave up on the sound (it went away, say); the player
    // has stopped, and ErrorText() says why.
    void Failed();

private:
    class CReadyPcm;

    void Feed(Producer producer);
    void CheckEnd();
    void CheckState();

    std::unique_ptr<CReadyPcm> ready_;
    QAudioSink* sink_ = nullptr;
    QTimer* endCheck_ = nullptr;
    QElapsedTimer drainedSince_;
    std::thread feeder_;
    QString error_;
};

// The sound of one file (music or a narration) as 48 kHz PCM, decoded the way
// the slide show's sound is; opened on the first call (on the player's thread).
CPcmPlayer::Producer FileSound(const std::string& path);

}  // namespace lumivale::gui
