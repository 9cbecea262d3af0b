#pragma once
// "Set Source Range": the start and end of one source, with a picture of the
// frame at the time being set (made off the UI thread).

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QString>

class QLabel;
class QTimeEdit;

namespace lumivale::gui {

class CSourceRangeDialog : public QDialog {
    Q_OBJECT
public:
    CSourceRangeDialog(QWidget* parent, const QString& path, int lengthSeconds, int startSeconds, int endSeconds);
    ~CSourceRangeDialog() override;

    int StartSeconds() const;
    int EndSeconds() const;

protected:
    void accept() override;

private:
    void ShowFrameAt(int seconds);

    QString path_;
    QTimeEdit* start_;
    QTimeEdit* end_;
    QLabel* picture_;
    QFutureWatcher<QImage> grab_;
    int pending_ = -1;  // a time asked for while a picture was being made
};

}  // namespace lumivale::gui
