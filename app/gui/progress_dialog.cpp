/*
 * Runs a piece of work on a QThread while a modal window shows its progress. A 100 ms timer copies
 * the latest progress snapshot into the labels and the bar. Cancel and the close box only ask the
 * work to stop, and the window closes when the thread's finished signal calls accept(), which ends
 * exec() inside Run.
 */
#include "app/gui/progress_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "app/gui/gui_text.h"

namespace lumivale::gui {

CProgressDialog::CProgressDialog(QWidget* parent, const QString& title) : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);
    setObjectName("progressDialog");
    auto* layout = new QVBoxLayout(this);
    caption_ = new QLabel(title, this);
    detail_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    // The range 0..1000 gives the bar steps of a tenth of a percent.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    elapsed_ = new QLabel(this);
    remaining_ = new QLabel(this);
    cancel_ = new QPushButton(Text(text::kCancel), this);
    cancel_->setObjectName("cancelButton");
    for (QWidget* w : {static_cast<QWidget*>(caption_), static_cast<QWidget*>(bar_), static_cast<QWidget*>(detail_),
                       static_cast<QWidget*>(elapsed_), static_cast<QWidget*>(remaining_)})
        layout->addWidget(w);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    setMinimumWidth(420);
    connect(cancel_, &QPushButton::clicked, this, &CProgressDialog::reject);
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &CProgressDialog::Refresh);
}

// If the window is destroyed while Run is still active, the work is asked to stop and waited for
// before the thread is freed.
CProgressDialog::~CProgressDialog() {
    if (thread_) {
        progress_.Cancel();
        thread_->wait();
        delete thread_;
    }
}

bool CProgressDialog::Run(std::function<bool(CProgress&)> work) {
    result_ = false;
    clock_.start();
    // result_ is written on the worker thread and read only after thread_->wait().
    thread_ = QThread::create([this, work = std::move(work)] { result_ = work(progress_); });
    connect(thread_, &QThread::finished, this, [this] {
        Refresh();
        accept();
    });
    Refresh();
    timer_->start();
    thread_->start();
    // exec() blocks until the finished handler calls accept().
    exec();
    timer_->stop();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    return result_;
}

void CProgressDialog::reject() {
    // The window closes when the work has stopped, not before.
    if (thread_ && thread_->isRunning()) {
        progress_.Cancel();
        cancel_->setEnabled(false);
        cancel_->setText(Text(text::kCancelling));
        return;
    }
    QDialog::reject();
}

void CProgressDialog::Refresh() {
    const CGuiProgress::Snapshot s = progress_.Latest();
    if (!s.caption.empty()) caption_->setText(Q(s.caption));
    detail_->setText(Q(s.detail));
    const double seconds = clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0;
    elapsed_->setText(Text(text::kElapsedTime, Q(ClockText(seconds))));
    if (s.total > 0 && s.done > 0) {
        // Remaining time is elapsed × (1 − share) / share; 30 s at a share of 0.25 gives 90 s and
        // a bar value of 250.
        const double share = std::min(1.0, s.done / s.total);
        bar_->setValue(int(share * 1000));
        remaining_->setText(Text(text::kRemainingTime, Q(ClockText(seconds * (1.0 - share) / share))));
    } else {
        bar_->setValue(0);
        remaining_->setText(Text(text::kRemainingTime, "--:--:--"));
    }
}

}  // namespace lumivale::gui
