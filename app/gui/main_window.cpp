/*
 * Builds the main window and owns the CGuiContext that every window it opens shares: each task or
 * tool window is made with new as its child, shown at once, and handed that context. The context's
 * openBurnWindow points back at OpenBurnWindow, so any window holding the context can open the
 * burn window, and the completion sound is created here. Retranslate is the only place the
 * buttons, menu and actions get their texts, so it must run after they exist; the constructor
 * calls it last.
 */
#include "app/gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "app/gui/burn_window.h"
#include "app/gui/camcorder_window.h"
#include "app/gui/dvd_settings_panel.h"
#include "app/gui/gui_text.h"
#include "app/gui/image_window.h"
#include "app/gui/select_language_dialog.h"
#include "app/gui/slide_show_window.h"
#include "app/gui/video_task_window.h"
#include "app/shell/lumi_app.h"
#include "app/shell/system_report.h"
#include "authoring/fix_toc.h"
#include "platform/xdg_paths.h"

namespace lumivale::gui {

// The context starts with a default gate, an empty burn callback and no sound; the callback and
// the sound are filled in just below, before any child window exists.
CMainWindow::CMainWindow(CLumiApp& app, QWidget* parent) : QMainWindow(parent), context_{app, {}, {}, nullptr} {
    setObjectName("mainWindow");
    // Capturing this is sound because the context lives inside the main window and cannot outlive
    // it.
    context_.openBurnWindow = [this](const QString& source) { OpenBurnWindow(source); };
    // Parented to the main window, so it lives as long as the context that points at it.
    auto* sound = new QSoundEffect(this);
    sound->setSource(QUrl::fromLocalFile(Q(DataFolder() + "/done.wav")));
    context_.doneSound = sound;

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // The object names let tests find the task buttons. The order matches taskTexts in Retranslate
    // and the connects below, with index 3 being the burn task.
    const char* taskNames[] = {"taskSlideShow", "taskVideo", "taskCamcorder", "taskBurn"};
    auto* taskGrid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        tasks_[i] = new QPushButton(central);
        tasks_[i]->setObjectName(taskNames[i]);
        tasks_[i]->setMinimumHeight(56);
        // Two to a row: i=0 and 1 fill row 0, i=2 and 3 fill row 1, so i=3 lands at row 1, column
        // 1.
        taskGrid->addWidget(tasks_[i], i / 2, i % 2);
    }
    layout->addLayout(taskGrid);

    settings_ = new CDvdSettingsPanel(context_, central);
    layout->addWidget(settings_);

    auto* bottom = new QHBoxLayout;
    language_ = new QPushButton(central);
    language_->setObjectName("selectLanguage");
    exit_ = new QPushButton(central);
    exit_->setObjectName("exit");
    bottom->addWidget(language_);
    bottom->addStretch();
    bottom->addWidget(exit_);
    layout->addLayout(bottom);
    setCentralWidget(central);

    // The menu and its actions are made with empty titles that Retranslate fills in.
    tools_ = menuBar()->addMenu(QString());
    isoAction_ = tools_->addAction(QString(), this, [this] { OpenImageWindow(); });
    fixTocAction_ = tools_->addAction(QString(), this, &CMainWindow::OnFixToc);
    debugAction_ = tools_->addAction(QString(), this, &CMainWindow::OnDebugInfo);

    connect(tasks_[0], &QPushButton::clicked, this, [this] { OpenSlideShowTask(); });
    connect(tasks_[1], &QPushButton::clicked, this, [this] { OpenVideoTask(); });
    connect(tasks_[2], &QPushButton::clicked, this, [this] { OpenCamcorderTask(); });
    connect(tasks_[3], &QPushButton::clicked, this, &CMainWindow::OnBurnTask);
    connect(language_, &QPushButton::clicked, this, &CMainWindow::OnSelectLanguage);
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);
    // Called last because settings_ and every button and action must already exist.
    Retranslate();
    resize(560, 420);
}

CMainWindow::~CMainWindow() = default;

void CMainWindow::Retranslate() {
    setWindowTitle(Text(text::kMainTitle));
    const int taskTexts[] = {text::kTaskSlideShow, text::kTaskVideoFiles, text::kTaskCamcorder, text::kTaskDiscImage};
    for (int i = 0; i < 4; ++i) tasks_[i]->setText(Text(taskTexts[i]));
    settings_->Retranslate();
    language_->setText(Text(text::kSelectLanguage));
    exit_->setText(Text(text::kExit));
    tools_->setTitle(Text(text::kToolsMenu));
    isoAction_->setText(Text(text::kCreateIsoImage));
    fixTocAction_->setText(Text(text::kFixTocMenu));
    debugAction_->setText(Text(text::kShowDebugInfo));
}

void CMainWindow::closeEvent(QCloseEvent* event) {
    // Only direct slide show children are asked. close() returns false when one refused to close,
    // and the whole close event is then ignored.
    for (auto* show : findChildren<CSlideShowWindow*>(Qt::FindDirectChildrenOnly))
        if (show->isVisible() && !show->close()) {
            event->ignore();
            return;
        }
    QMainWindow::closeEvent(event);
}

void CMainWindow::OnSelectLanguage() {
    CSelectLanguageDialog dialog(this, context_.app.Language());
    // Texts are reset only when the dialog is accepted; a cancelled dialog leaves them as they
    // were.
    if (dialog.exec() == QDialog::Accepted) Retranslate();
}

void CMainWindow::OnBurnTask() {
    CSettings& settings = context_.app.Settings();
    // The first filter accepts either a DVD folder's own files or an image, and picking any
    // VIDEO_TS or VTS file stands for its folder.
    const QString filter = Text(text::kBurnSourceFilter) +
                           " (VIDEO_TS.IFO VIDEO_TS.VOB VIDEO_TS.BUP VTS_*.VOB VTS_*.IFO VTS_*.BUP *.iso);;" +
                           Text(text::kDvdVideoFilter) +
                           " (VIDEO_TS.IFO VIDEO_TS.VOB VIDEO_TS.BUP VTS_*.VOB VTS_*.IFO VTS_*.BUP);;" +
                           Text(text::kDiscImageFilter) + " (*.iso)";
    const QString file = QFileDialog::getOpenFileName(this, Text(text::kTaskDiscImage),
                                                      Q(settings.Folder(FolderKind::Iso)), filter, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    const QFileInfo info(file);
    settings.Remember(FolderKind::Iso, Path(info.absolutePath()));
    // The suffix check ignores case, so "X.ISO" counts as an image; any other file opens the burn
    // window on the folder that holds it.
    if (info.suffix().compare("iso", Qt::CaseInsensitive) == 0) {
        // Only an image is checked for readability here; a folder goes straight to the burn
        // window.
        if (!info.isReadable()) {
            QMessageBox::warning(this, "Lumivale", Text(text::kCannotOpenImage, file));
            return;
        }
        OpenBurnWindow(file);
    } else {
        OpenBurnWindow(info.absolutePath());
    }
}

void CMainWindow::OnFixToc() {
    const QString chosen = QFileDialog::getExistingDirectory(this, Text(text::kSelectVideoTs), Q(context_.app.DvdFolder()),
                                                             QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return;
    int titleSets = 0;
    std::string error;
    // Success shows a plain "done" box, and failure shows FixTableOfContents' own error text.
    if (FixTableOfContents(Path(chosen), false, titleSets, error))
        QMessageBox::information(this, "Lumivale", Text(text::kDone));
    else
        QMessageBox::warning(this, "Lumivale", Q(error));
}

void CMainWindow::OnDebugInfo() {
    const SystemFacts f = GatherSystemFacts(context_.app.DvdFolder());
    QString info;
    info += "OS: " + Q(f.os) + "\n";
    info += "Media library: " + Q(f.mediaLibrary) + "\n";
    // Each arg fills the next placeholder in order: MHz, processor count, then SSE2 and AVX2 as
    // "yes" or "no".
    info += QString("CPU: %1 MHz, %2 processors, SSE2 %3, AVX2 %4\n")
                .arg(f.cpuMhz)
                .arg(f.cpu.cpuCount)
                .arg(f.cpu.sse2 ? "yes" : "no")
                .arg(f.cpu.avx2 ? "yes" : "no");
    info += QString("Memory: %1 MB, free %2 MB\n").arg(f.totalMemoryMb).arg(f.freeMemoryMb);
    // Free space prints with two decimals, so 12.3456 shows as 12.35.
    info += QString("Free space at %1: %2 GB\n").arg(Q(f.diskFolder)).arg(f.diskFreeGb, 0, 'f', 2);
    for (const std::string& r : f.recorders) info += "Recorder: " + Q(r) + "\n";
    info += "Log: " + Q(StateFolder() + "/dvdlog.txt");
    QMessageBox::information(this, Text(text::kDebugInfoTitle), info);
}

QWidget* CMainWindow::OpenVideoTask() {
    // The window is made with this one as its parent, so Qt deletes it along with the main window
    // at the latest.
    auto* w = new CVideoTaskWindow(context_, this);
    w->show();
    return w;
}

QWidget* CMainWindow::OpenSlideShowTask() {
    auto* w = new CSlideShowWindow(context_, this);
    w->show();
    return w;
}

QWidget* CMainWindow::OpenCamcorderTask() {
    auto* w = new CCamcorderWindow(context_, this);
    w->show();
    // Shown before Begin runs, so anything Begin reports appears over a visible window; a false
    // Begin returns null instead of the window.
    return w->Begin() ? w : nullptr;
}

QWidget* CMainWindow::OpenBurnWindow(const QString& source) {
    // Each call makes a new burn window, even when one is already open.
    auto* w = new CBurnWindow(context_, source, this);
    w->show();
    return w;
}

QWidget* CMainWindow::OpenImageWindow() {
    auto* w = new CImageWindow(context_, this);
    w->show();
    return w;
}

}  // namespace lumivale::gui
