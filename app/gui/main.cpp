// `lumivale-gui [FILE...]`: the desktop program. Files given (as a file
// manager's "Open with" gives them) open the video task with them listed;
// `--burn PATH` opens the burn window on a DVD folder or an image file.

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include "app/gui/gui_text.h"
#include "app/gui/main_window.h"
#include "app/gui/select_language_dialog.h"
#include "app/gui/video_task_window.h"
#include "app/shell/lumi_app.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Lumivale");
    QApplication::setDesktopFileName("lumivale");
    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption burn("burn", "Open the burn window on a DVD folder or a disc image.", "PATH");
    options.addOption(burn);
    options.addPositionalArgument("files", "Media files to put in the video task.", "[FILE...]");
    options.process(qt);

    lumivale::CLumiApp app;
    if (!app.Start()) {
        QMessageBox::critical(nullptr, "Lumivale", lumivale::gui::Q(app.Refusal()));
        return 1;
    }
    app.CreateDvdFolder();
    // The notice of drives this user cannot open: OK goes on, Cancel quits.
    const std::string notice = app.FindRecorders();
    if (!notice.empty() && QMessageBox::warning(nullptr, "Lumivale", lumivale::gui::Q(notice),
                                                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return 0;
    lumivale::gui::CMainWindow window(app);
    // No language chosen yet and none matching the desktop's: ask.
    if (app.LanguageNeedsChoice()) {
        lumivale::gui::CSelectLanguageDialog dialog(nullptr, app.Language());
        if (dialog.exec() == QDialog::Accepted) window.Retranslate();
    }
    window.show();
    if (options.isSet(burn)) window.OpenBurnWindow(options.value(burn));
    if (!options.positionalArguments().isEmpty()) {
        auto* task = static_cast<lumivale::gui::CVideoTaskWindow*>(window.OpenVideoTask());
        for (const QString& file : options.positionalArguments()) task->AddSource(file);
    }
    return qt.exec();
}
