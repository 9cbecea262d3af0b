#include "app/gui/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "app/gui/advanced_settings_dialog.h"
#include "app/gui/burn_window.h"
#include "app/gui/camcorder_window.h"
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

namespace {
const char* const kResolutionNames[] = {"high", "medium", "low"};
}

CMainWindow::CMainWindow(CLumiApp& app, QWidget* parent) : QMainWindow(parent), context_{app, {}, {}, nullptr} {
    setObjectName("mainWindow");
    context_.openBurnWindow = [this](const QString& source) { OpenBurnWindow(source); };
    auto* sound = new QSoundEffect(this);
    sound->setSource(QUrl::fromLocalFile(Q(DataFolder() + "/done.wav")));
    context_.doneSound = sound;

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    const char* taskNames[] = {"taskSlideShow", "taskVideo", "taskCamcorder", "taskBurn"};
    auto* taskGrid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        tasks_[i] = new QPushButton(central);
        tasks_[i]->setObjectName(taskNames[i]);
        tasks_[i]->setMinimumHeight(56);
        taskGrid->addWidget(tasks_[i], i / 2, i % 2);
    }
    layout->addLayout(taskGrid);

    folderBox_ = new QGroupBox(central);
    auto* folderRow = new QHBoxLayout(folderBox_);
    folder_ = new QLineEdit(Q(app.DvdFolder()), folderBox_);
    folder_->setObjectName("dvdFolder");
    folder_->setReadOnly(true);
    change_ = new QPushButton(folderBox_);
    change_->setObjectName("changeFolder");
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(change_);
    layout->addWidget(folderBox_);

    settingsBox_ = new QGroupBox(central);
    auto* grid = new QGridLayout(settingsBox_);
    tvLabel_ = new QLabel(settingsBox_);
    resolutionLabel_ = new QLabel(settingsBox_);
    aspectLabel_ = new QLabel(settingsBox_);
    tv_ = new QComboBox(settingsBox_);
    tv_->setObjectName("tvStandard");
    resolution_ = new QComboBox(settingsBox_);
    resolution_->setObjectName("resolution");
    aspect_ = new QComboBox(settingsBox_);
    aspect_->setObjectName("aspect");
    advanced_ = new QPushButton(settingsBox_);
    advanced_->setObjectName("advanced");
    grid->addWidget(tvLabel_, 0, 0);
    grid->addWidget(tv_, 0, 1);
    grid->addWidget(resolutionLabel_, 1, 0);
    grid->addWidget(resolution_, 1, 1);
    grid->addWidget(aspectLabel_, 2, 0);
    grid->addWidget(aspect_, 2, 1);
    grid->addWidget(advanced_, 3, 1, Qt::AlignRight);
    layout->addWidget(settingsBox_);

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

    tools_ = menuBar()->addMenu(QString());
    isoAction_ = tools_->addAction(QString(), this, [this] { OpenImageWindow(); });
    fixTocAction_ = tools_->addAction(QString(), this, &CMainWindow::OnFixToc);
    debugAction_ = tools_->addAction(QString(), this, &CMainWindow::OnDebugInfo);

    connect(tasks_[0], &QPushButton::clicked, this, [this] { OpenSlideShowTask(); });
    connect(tasks_[1], &QPushButton::clicked, this, [this] { OpenVideoTask(); });
    connect(tasks_[2], &QPushButton::clicked, this, [this] { OpenCamcorderTask(); });
    connect(tasks_[3], &QPushButton::clicked, this, &CMainWindow::OnBurnTask);
    connect(change_, &QPushButton::clicked, this, &CMainWindow::OnChangeFolder);
    connect(advanced_, &QPushButton::clicked, this, &CMainWindow::OnAdvanced);
    connect(language_, &QPushButton::clicked, this, &CMainWindow::OnSelectLanguage);
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);
    for (QComboBox* c : {tv_, resolution_, aspect_})
        connect(c, &QComboBox::currentIndexChanged, this, &CMainWindow::OnSettingChanged);
    Retranslate();
    resize(560, 420);
}

CMainWindow::~CMainWindow() = default;

void CMainWindow::Retranslate() {
    setWindowTitle(Text(text::kMainTitle));
    const int taskTexts[] = {text::kTaskSlideShow, text::kTaskVideoFiles, text::kTaskCamcorder, text::kTaskDiscImage};
    for (int i = 0; i < 4; ++i) tasks_[i]->setText(Text(taskTexts[i]));
    folderBox_->setTitle(Text(text::kDvdVideoFolder));
    change_->setText(Text(text::kChange));
    settingsBox_->setTitle(Text(text::kDvdSettings));
    tvLabel_->setText(Text(text::kTvStandard));
    resolutionLabel_->setText(Text(text::kResolution));
    aspectLabel_->setText(Text(text::kAspectRatio));
    advanced_->setText(Text(text::kAdvancedSetting));
    language_->setText(Text(text::kSelectLanguage));
    exit_->setText(Text(text::kExit));
    tools_->setTitle(Text(text::kToolsMenu));
    isoAction_->setText(Text(text::kCreateIsoImage));
    fixTocAction_->setText(Text(text::kFixTocMenu));
    debugAction_->setText(Text(text::kShowDebugInfo));
    ShowChoices();
}

void CMainWindow::ShowChoices() {
    filling_ = true;
    const DvdChoices& c = context_.app.Choices();
    tv_->clear();
    tv_->addItem(Text(text::kNtsc), "ntsc");
    tv_->addItem(Text(text::kPal), "pal");
    tv_->setCurrentIndex(c.tv == "pal" ? 1 : 0);
    FillResolutions();
    aspect_->clear();
    aspect_->addItem(Text(text::kFullScreen), "4:3");
    aspect_->addItem(Text(text::kWideScreen), "16:9");
    aspect_->setCurrentIndex(c.aspect == "4:3" ? 0 : 1);
    filling_ = false;
}

void CMainWindow::FillResolutions() {
    const bool pal = tv_->currentData().toString() == "pal";
    const int first = pal ? text::kHigh576 : text::kHigh480;
    const std::string current = context_.app.Choices().resolution;
    resolution_->clear();
    for (int i = 0; i < 3; ++i) {
        resolution_->addItem(Text(first + i), kResolutionNames[i]);
        if (current == kResolutionNames[i]) resolution_->setCurrentIndex(i);
    }
}

void CMainWindow::OnSettingChanged() {
    if (filling_) return;
    DvdChoices c = context_.app.Choices();
    c.tv = tv_->currentData().toString().toStdString();
    c.aspect = aspect_->currentData().toString().toStdString();
    if (resolution_->currentIndex() >= 0) c.resolution = resolution_->currentData().toString().toStdString();
    context_.app.SetChoices(c);
    // The resolutions are named by their sizes, which follow the standard.
    filling_ = true;
    FillResolutions();
    filling_ = false;
}

void CMainWindow::OnChangeFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(this, Text(text::kSelectDestination), folder_->text(),
                                                             QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return;
    context_.app.SetDvdFolder(Path(chosen));
    context_.app.CreateDvdFolder();
    folder_->setText(chosen);
}

void CMainWindow::OnAdvanced() {
    CAdvancedSettingsDialog dialog(this, context_.app.Choices());
    if (dialog.exec() == QDialog::Accepted) context_.app.SetChoices(dialog.Choices());
}

void CMainWindow::OnSelectLanguage() {
    CSelectLanguageDialog dialog(this, context_.app.Language());
    if (dialog.exec() == QDialog::Accepted) Retranslate();
}

void CMainWindow::OnBurnTask() {
    CSettings& settings = context_.app.Settings();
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
    if (info.suffix().compare("iso", Qt::CaseInsensitive) == 0) {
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
    const QString chosen = QFileDialog::getExistingDirectory(this, Text(text::kSelectVideoTs), folder_->text(),
                                                             QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return;
    int titleSets = 0;
    std::string error;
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
    info += QString("CPU: %1 MHz, %2 processors, SSE2 %3, AVX2 %4\n")
                .arg(f.cpuMhz)
                .arg(f.cpu.cpuCount)
                .arg(f.cpu.sse2 ? "yes" : "no")
                .arg(f.cpu.avx2 ? "yes" : "no");
    info += QString("Memory: %1 MB, free %2 MB\n").arg(f.totalMemoryMb).arg(f.freeMemoryMb);
    info += QString("Free space at %1: %2 GB\n").arg(Q(f.diskFolder)).arg(f.diskFreeGb, 0, 'f', 2);
    for (const std::string& r : f.recorders) info += "Recorder: " + Q(r) + "\n";
    info += "Log: " + Q(StateFolder() + "/dvdlog.txt");
    QMessageBox::information(this, Text(text::kDebugInfoTitle), info);
}

QWidget* CMainWindow::OpenVideoTask() {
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
    return w->Begin() ? w : nullptr;
}

QWidget* CMainWindow::OpenBurnWindow(const QString& source) {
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
