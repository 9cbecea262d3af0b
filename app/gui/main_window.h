#pragma once
// The main window: the four tasks, the DVD video folder, the DVD settings
// (TV standard, resolution, aspect ratio, advanced settings), the language,
// and the Tools menu (disc image, fix table of contents, debug info).

#include <QMainWindow>
#include <memory>

#include "app/gui/gui_context.h"

class QMenu;
class QPushButton;

namespace lumivale::gui {

class CDvdSettingsPanel;

class CMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainWindow(CLumiApp& app, QWidget* parent = nullptr);
    ~CMainWindow() override;

    CGuiContext& Context() { return context_; }
    // Sets every text again from the language in force.
    void Retranslate();

    // The windows the tasks open (tests drive them).
    QWidget* OpenVideoTask();
    QWidget* OpenSlideShowTask();
    // Null when no camcorder was found (the window explained and closed).
    QWidget* OpenCamcorderTask();
    QWidget* OpenBurnWindow(const QString& source);
    QWidget* OpenImageWindow();

protected:
    // The task windows that may hold unsaved work are closed first; one
    // that the user keeps open keeps the main window open too.
    void closeEvent(QCloseEvent* event) override;

private:
    void OnSelectLanguage();
    void OnBurnTask();
    void OnFixToc();
    void OnDebugInfo();

    CGuiContext context_;
    QPushButton* tasks_[4];
    CDvdSettingsPanel* settings_;
    QPushButton* language_;
    QPushButton* exit_;
    QMenu* tools_;
    QAction* isoAction_;
    QAction* fixTocAction_;
    QAction* debugAction_;
};

}  // namespace lumivale::gui
