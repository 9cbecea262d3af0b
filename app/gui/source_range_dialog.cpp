/*
 * Lets the user set the start and end time of one source in two time fields, each limited to the
 * source's length, and shows the frame at whichever time was last edited. Frames are grabbed by a
 * task on Qt's global thread pool and delivered through the `grab_` watcher. A time asked for
 * while a grab is running is parked in `pending_` and started from the watcher's finished handler,
 * so at most one grab runs at once. The dialog refuses OK until the end lies after the start, so
 * callers only ever read an accepted range with end > start.
 */
#include "app/gui/source_range_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

#include "app/gui/gui_text.h"
#include "authoring/video_job.h"
#include "media/frame_grab.h"

namespace lumivale::gui {

namespace {
// Seconds counted from midnight, so TimeOf(3725) is 01:02:05 and SecondsOf turns it back into
// 3725; QTime cannot go past 23:59:59, which is why the fields are capped at 86399 below.
QTime TimeOf(int seconds) { return QTime(0, 0).addSecs(seconds); }
int SecondsOf(const QTime& t) { return QTime(0, 0).secsTo(t); }

// Runs on a pool thread and asks for a 320 x 240 frame; a failed grab gives a null image, which
// clears the picture. The QImage constructor only wraps `frame.rgb`, and that buffer dies when
// `frame` goes out of scope, so copy() is needed; the stride is width * 3 for packed RGB888.
QImage Grab(const std::string& path, int seconds) {
    CGrabbedFrame frame;
    if (!GrabFrame(path, seconds, 320, 240, frame)) return {};
    return QImage(frame.rgb.data(), frame.width, frame.height, frame.width * 3, QImage::Format_RGB888).copy();
}
}  // namespace

CSourceRangeDialog::CSourceRangeDialog(QWidget* parent, const QString& path, int lengthSeconds, int startSeconds,
                                       int endSeconds)
    : QDialog(parent), path_(path) {
    setWindowTitle(Text(text::kRangeTitle));
    setObjectName("sourceRangeDialog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Text(text::kSourceLength, Q(FormatHms(lengthSeconds))), this));
    picture_ = new QLabel(this);
    picture_->setObjectName("framePicture");
    picture_->setFixedSize(320, 240);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setStyleSheet("background: black");
    layout->addWidget(picture_, 0, Qt::AlignCenter);
    auto* form = new QFormLayout;
    start_ = new QTimeEdit(TimeOf(startSeconds), this);
    end_ = new QTimeEdit(TimeOf(endSeconds), this);
    for (QTimeEdit* e : {start_, end_}) {
        e->setDisplayFormat("HH:mm:ss");
        // A 5400-second source lets both fields run from 00:00:00 to 01:30:00; a source longer
        // than a day can only be cut within its first 23:59:59.
        e->setTimeRange(QTime(0, 0), TimeOf(std::min(lengthSeconds, 86399)));
    }
    start_->setObjectName("startTime");
    end_->setObjectName("endTime");
    form->addRow(Text(text::kSetStartTime), start_);
    form->addRow(Text(text::kSetEndTime), end_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancelButton));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSourceRangeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Every edit of either field asks for the frame at the time just set, so the picture follows
    // the field being changed.
    connect(start_, &QTimeEdit::timeChanged, this, [this](const QTime& t) { ShowFrameAt(SecondsOf(t)); });
    connect(end_, &QTimeEdit::timeChanged, this, [this](const QTime& t) { ShowFrameAt(SecondsOf(t)); });
    // Shows the finished grab, or clears the picture if it failed. Then it starts any time asked
    // for in the meantime; `pending_` is reset first so the next request starts from a clean
    // state.
    connect(&grab_, &QFutureWatcher<QImage>::finished, this, [this] {
        const QImage image = grab_.result();
        picture_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
        if (pending_ >= 0) {
            const int next = pending_;
            pending_ = -1;
            ShowFrameAt(next);
        }
    });
    // The first picture shown is the frame at the current start time.
    ShowFrameAt(startSeconds);
}

// Blocks until a running grab ends, so the watcher is not destroyed while its future is still in
// flight.
CSourceRangeDialog::~CSourceRangeDialog() { grab_.waitForFinished(); }

int CSourceRangeDialog::StartSeconds() const { return SecondsOf(start_->time()); }
int CSourceRangeDialog::EndSeconds() const { return SecondsOf(end_->time()); }

// An end equal to or before the start keeps the dialog open with a warning; for example 00:10:00
// to 00:10:00 is refused.
void CSourceRangeDialog::accept() {
    if (EndSeconds() <= StartSeconds()) {
        QMessageBox::warning(this, "Lumivale", Text(text::kRangeEndBeforeStart));
        return;
    }
    QDialog::accept();
}

// If times 5, 6 and 7 are asked for while the frame at 4 is being made, each overwrites
// `pending_`, so only 7 is grabbed next.
void CSourceRangeDialog::ShowFrameAt(int seconds) {
    // One picture at a time; the last time asked for wins.
    if (grab_.isRunning()) {
        pending_ = seconds;
        return;
    }
    grab_.setFuture(QtConcurrent::run(Grab, Path(path_), seconds));
}

}  // namespace lumivale::gui
