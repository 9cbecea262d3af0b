// `lumivale-gui`: the desktop program.

#include <QApplication>
#include <QMessageBox>

#include "app/gui/gui_text.h"
#include "app/gui/main_window.h"
#include "app/shell/lumi_app.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Lumivale");
    QApplication::setDesktopFileName("lumivale");
    lumivale::CLumiApp app;
    if (!app.Start()) {
        QMessageBox::critical(nullptr, "Lumivale", lumivale::gui::Q(app.Refusal()));
        return 1;
    }
    app.CreateDvdFolder();
    lumivale::gui::CMainWindow window(app);
    window.show();
    return qt.exec();
}
