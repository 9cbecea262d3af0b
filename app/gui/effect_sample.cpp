/*
 * Composes a short preview of a photo's pan and zoom and its transition on a worker thread, then
 * loops it in the label. Show increments a ticket and publishes it in a shared atomic. Compose
 * checks the atomic before each frame and gives up once a newer ticket, or 0 from the destructor,
 * replaces it. The finished pictures are posted back to the UI thread, where Take accepts them
 * only if the ticket is still current; Advance then steps through them on a timer.
 */
#include "app/gui/effect_sample.h"

#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include "app/gui/screen_picture.h"
#include "slideshow/photo_slide_source.h"

namespace lumivale::gui {

namespace {

// Two seconds of the effect, a second of transition and half a second of
// what follows, at half the disc's picture rate.
constexpr int kShowMs = 2000;
constexpr int kTransitionMs = 1000;
constexpr int kFollowMs = 500;
// Only frames 0, 2, 4 and so on are kept; the timer then ticks every int(2000 / 29.97) = 66 ms.
constexpr int kEveryNth = 2;

QVector<QImage> Compose(const std::string& photo, const std::string& nextPhoto, int32_t panZoom, int32_t transition,
                        const std::atomic<quint64>& wanted, quint64 ticket) {
    CPhotoSlideSource source;
    source.Setup(CEffectSample::kWidth, CEffectSample::kHeight, 29.97);
    source.AddPhoto(photo, kShowMs, kTransitionMs, transition, panZoom);
    source.AddPhoto(nextPhoto, kFollowMs, 0, kTransitionNone, kPanZoomNone);
    CYUV420Image yuv;
    yuv.Allocate(CEffectSample::kWidth, CEffectSample::kHeight);
    QVector<QImage> pictures;
    for (int i = 0; i < source.TotalFrames(); ++i) {
        if (wanted.load() != ticket) return {};
        source.NextFrame(yuv);
        if (i % kEveryNth) continue;
        pictures.push_back(ScreenPicture(yuv));
    }
    return pictures;
}

}  // namespace

CEffectSample::CEffectSample(QWidget* parent)
    : QLabel(parent), wanted_(std::make_shared<std::atomic<quint64>>(0)) {
    setFixedSize(kWidth, kHeight);
    setStyleSheet("background: black");
    timer_ = new QTimer(this);
    timer_->setInterval(int(1000 * kEveryNth / 29.97));
    connect(timer_, &QTimer::timeout, this, &CEffectSample::Advance);
}

CEffectSample::~CEffectSample() { wanted_->store(0); }

void CEffectSample::Show(const QString& photo, const QString& nextPhoto, int32_t panZoom, int32_t transition) {
    timer_->stop();
    pictures_.clear();
    const quint64 ticket = ++ticket_;
    wanted_->store(ticket);
    // The QPointer drops a result that arrives after the widget is gone. The copied shared_ptr
    // keeps the atomic alive for the worker past the widget's destruction.
    QPointer<CEffectSample> self(this);
    auto wanted = wanted_;
    (void)QtConcurrent::run([=] {
        const QVector<QImage> pictures =
            Compose(photo.toStdString(), nextPhoto.toStdString(), panZoom, transition, *wanted, ticket);
        // Posted to qApp so that Take runs on the UI thread.
        QMetaObject::invokeMethod(qApp, [=] {
            if (self) self->Take(ticket, pictures);
        });
    });
}

void CEffectSample::Take(quint64 ticket, const QVector<QImage>& pictures) {
    if (ticket != ticket_ || pictures.isEmpty()) return;
    pictures_ = pictures;
    next_ = 0;
    Advance();
    timer_->start();
}

void CEffectSample::Advance() {
    if (pictures_.isEmpty()) return;
    setPixmap(QPixmap::fromImage(pictures_[next_]));
    // Wraps around, for example with 5 pictures: 0, 1, 2, 3, 4, then 0 again.
    next_ = (next_ + 1) % int(pictures_.size());
}

}  // namespace lumivale::gui
