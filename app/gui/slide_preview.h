#pragma once
// The slide show played in the window before it is built: pictures composed
// on a thread of their own at a small size, the show's sound (music and
// narrations, laid out as on the disc) through the sound player, and each
// picture shown when the sound reaches its time. Pictures follow the sound's
// clock at the disc's own picture rate, so the preview lasts as long as the
// title will and stays in step however the machine keeps up (late pictures
// are skipped, never the sound). Without a sound output the pictures follow
// the wall clock alone.

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "slideshow/slide_show_list.h"

class QTimer;

namespace lumivale::gui {

class CPcmPlayer;

class CSlidePreview : public QObject {
    Q_OBJECT
public:
    // Pictures composed ahead of the one shown (about a second): time to
    // decode the next photo while the last ones of a slide are shown.
    static constexpr size_t kPicturesAhead = 30;

    explicit CSlidePreview(QObject* parent = nullptr);
    ~CSlidePreview() override;

    // Plays `list` at the picture rate of a PAL disc (25) or an NTSC one
    // (29.97). Stops a preview that runs.
    void Start(const CSlideShowList& list, bool pal);
    void Stop();
    bool IsRunning() const { return running_; }
    // False when the preview runs without sound (SoundProblem() says why).
    bool HasSound() const { return withSound_; }
    QString SoundProblem() const { return soundProblem_; }
    double PictureRate() const { return rate_; }
    // Pictures skipped because they were ready too late.
    int Skipped() const { return skipped_; }

signals:
    // The picture to show now, the `number`th of the show.
    void Picture(const QImage& picture, int number);
    // The show played to its end (not after Stop).
    void Finished();

private:
    struct Composed {
        int number;
        QImage picture;
    };

    void Compose(CSlideShowList list, int width, int height);
    void ShowDue();
    qint64 ClockMs();

    CPcmPlayer* sound_;
    QTimer* tick_;
    // Without sound the pictures keep time by the wall clock, from where the
    // sound left off should it fail on the way.
    QElapsedTimer wallClock_;
    qint64 wallClockFromMs_ = 0;
    qint64 lastHeardMs_ = 0;
    std::thread composer_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<Composed> ready_;
    bool stop_ = false;
    bool running_ = false;
    bool withSound_ = false;
    bool soundEnded_ = false;
    QString soundProblem_;
    double rate_ = 29.97;
    int pictures_ = 0;
    int shown_ = -1;
    int skipped_ = 0;
};

}  // namespace lumivale::gui
