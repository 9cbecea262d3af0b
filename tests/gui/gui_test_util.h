#pragma once
// What the desktop program's window tests share: running the reference
// tools, and answering modal windows (message boxes, file dialogs) as a
// user does, from a timer while the window under test waits in exec().

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

namespace lumivale::gui::test {

// Runs a program and returns its standard output (empty when it failed).
inline QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput()) + QString::fromLocal8Bit(p.readAllStandardError());
}

inline bool Ffmpeg(const QStringList& args) {
    int code = -1;
    Run("ffmpeg", QStringList{"-v", "error", "-y"} + args, &code);
    return code == 0;
}

// A home of its own under `home`: settings, language choice, log and DVD folder.
inline void UseOwnHome(const QString& home) {
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        qputenv(var, (home + "/" + var).toUtf8());
}

// Calls `handler` with each modal window that comes up until it returns true
// (the handler answered the one it waited for).
inline void WhenModal(std::function<bool(QWidget*)> handler) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(25);
    QObject::connect(timer, &QTimer::timeout, [timer, handler] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible() && handler(w)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Answers the next message box with `button`; its text goes to `seen`, its
// caption to `caption`.
inline void AnswerBox(QMessageBox::StandardButton button, QString* seen = nullptr, QString* caption = nullptr) {
    WhenModal([=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->button(button)) return false;
        if (seen) *seen = box->text();
        if (caption) *caption = box->windowTitle();
        box->button(button)->click();
        return true;
    });
}

// Answers the next file dialog with `path` (a file, or a folder for folder
// dialogs).
inline void AnswerFileDialog(const QString& path) {
    WhenModal([=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return false;
        // Typed into the name field, as a user may type a whole path.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return false;
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
}

// Answers the next file dialog with several files of one folder, typed as a
// user types them: "a.jpg" "b.jpg".
inline void AnswerFileDialogFiles(const QString& folder, const QStringList& names) {
    WhenModal([=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return false;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return false;
        dialog->setDirectory(folder);
        name->setText("\"" + names.join("\" \"") + "\"");
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
}

template <typename T>
T* TopLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
    return nullptr;
}

// The titles lsdvd finds in a folder that `lumivale verify` finds clean
// (-1, with the findings in the log, when it is not).
inline int LsdvdTitles(const QString& folder) {
    int status = -1;
    const QString checked = Run(QCoreApplication::applicationDirPath() + "/lumivale", {"verify", folder}, &status);
    if (status != 0) {
        qWarning("%s", qPrintable(checked));
        return -1;
    }
    const QString out = Run("lsdvd", {folder});
    return out.count(QRegularExpression("^Title: ", QRegularExpression::MultilineOption));
}

}  // namespace lumivale::gui::test
