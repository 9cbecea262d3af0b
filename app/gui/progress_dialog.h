#pragma once
// The modal progress window of a build: its caption, a bar, the elapsed and
// remaining time, and Cancel. The work runs on a thread of its own; the
// window polls its progress, so the UI thread never waits for it.

#include <QDialog>
#include <QElapsedTimer>
#include <functional>

#include "app/gui/gui_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace lumivale::gui {

class CProgressDialog : public QDialog {
    Q_OBJECT
public:
    CProgressDialog(QWidget* parent, const QString& title);
    ~CProgressDialog() override;

    // Runs `work` on a worker thread while the window is shown; returns what
    // the work returned, once it has ended (also after Cancel, which only
    // asks the work to stop).
    bool Run(std::function<bool(CProgress&)> work);
    bool WasCancelled() const { return progress_.IsCancelled(); }

protected:
    void reject() override;  // Escape and the close box cancel, never just hide

private:
    void Refresh();

    CGuiProgress progress_;
    QLabel* caption_;
    QLabel* detail_;
    QProgressBar* bar_;
    QLabel* elapsed_;
    QLabel* remaining_;
    QPushButton* cancel_;
    QTimer* timer_;
    QThread* thread_ = nullptr;
    QElapsedTimer clock_;
    bool result_ = false;
};

}  // namespace lumivale::gui
