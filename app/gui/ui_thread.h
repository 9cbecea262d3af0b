#pragma once
// Runs a function on the UI thread and waits for it: how work on a worker
// thread asks the user a question or shows a message box.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <utility>

namespace lumivale::gui {

template <typename F>
void OnUiThread(F&& f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

}  // namespace lumivale::gui
