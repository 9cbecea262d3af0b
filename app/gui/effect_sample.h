#pragma once
// The small moving sample in the photo effects window: the photo with the
// chosen Ken Burns effect, then the chosen transition into the next photo
// (black after the last), composed by the slide show's own compositor on a
// worker and played over and over.

#include <QImage>
#include <QLabel>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <memory>

class QTimer;

namespace lumivale::gui {

class CEffectSample : public QLabel {
    Q_OBJECT
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    explicit CEffectSample(QWidget* parent = nullptr);
    ~CEffectSample() override;

    // Composes the sample anew (the one being composed is dropped).
    void Show(const QString& photo, const QString& nextPhoto, int32_t panZoom, int32_t transition);
    // Pictures of the sample ready so far (0 while it is composed).
    int PictureCount() const { return int(pictures_.size()); }

private:
    void Take(quint64 ticket, const QVector<QImage>& pictures);
    void Advance();

    QTimer* timer_;
    QVector<QImage> pictures_;
    int next_ = 0;
    quint64 ticket_ = 0;
    std::shared_ptr<std::atomic<quint64>> wanted_;
};

}  // namespace lumivale::gui
