/*
 * Shows the application's DVD folder and DVD choices and writes the user's edits back to the
 * shared app object. Each live panel registers itself in a static list. After a change, a panel
 * refills its own resolution box, emits Changed and asks every other panel of the same app to show
 * the choices again. The filling_ flag marks combo updates made by the code, so OnSettingChanged
 * ignores them and never writes half-filled boxes back.
 */
#include "app/gui/dvd_settings_panel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/gui/advanced_settings_dialog.h"
#include "app/gui/gui_context.h"
#include "app/gui/gui_text.h"
#include "app/shell/lumi_app.h"

namespace lumivale::gui {

namespace {

// Stored as item data; their order (high, medium, low) matches the text ids first + 0..2 in
// FillResolutions.
const char* const kResolutionNames[] = {"high", "medium", "low"};

// The panels alive, all on the UI thread.
std::vector<CDvdSettingsPanel*>& Panels() {
    static std::vector<CDvdSettingsPanel*> panels;
    return panels;
}

}  // namespace

CDvdSettingsPanel::CDvdSettingsPanel(CGuiContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName("dvdSettingsPanel");
    folderBox_ = new QGroupBox(this);
    auto* folderRow = new QHBoxLayout(folderBox_);
    folder_ = new QLineEdit(folderBox_);
    folder_->setObjectName("dvdFolder");
    folder_->setReadOnly(true);
    change_ = new QPushButton(folderBox_);
    change_->setObjectName("changeFolder");
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(change_);

    settingsBox_ = new QGroupBox(this);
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

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(folderBox_);
    layout->addWidget(settingsBox_);

    connect(change_, &QPushButton::clicked, this, &CDvdSettingsPanel::OnChangeFolder);
    connect(advanced_, &QPushButton::clicked, this, &CDvdSettingsPanel::OnAdvanced);
    for (QComboBox* c : {tv_, resolution_, aspect_})
        connect(c, &QComboBox::currentIndexChanged, this, &CDvdSettingsPanel::OnSettingChanged);
    // Registered before Retranslate, whose ShowChoices already emits Changed.
    Panels().push_back(this);
    Retranslate();
}

// Removal keeps TellOthers from reaching a destroyed panel.
CDvdSettingsPanel::~CDvdSettingsPanel() { std::erase(Panels(), this); }

void CDvdSettingsPanel::Retranslate() {
    folderBox_->setTitle(Text(text::kDvdVideoFolder));
    change_->setText(Text(text::kChange));
    settingsBox_->setTitle(Text(text::kDvdSettings));
    tvLabel_->setText(Text(text::kTvStandard));
    resolutionLabel_->setText(Text(text::kResolution));
    aspectLabel_->setText(Text(text::kAspectRatio));
    advanced_->setText(Text(text::kAdvancedSetting));
    ShowChoices();
}

void CDvdSettingsPanel::ShowChoices() {
    // Clearing and refilling the boxes emits currentIndexChanged; with filling_ set, those signals
    // write nothing back.
    filling_ = true;
    const DvdChoices& c = context_.app.Choices();
    folder_->setText(Q(context_.app.DvdFolder()));
    folder_->setToolTip(folder_->text());  // a long path shows only in part
    tv_->clear();
    tv_->addItem(Text(text::kNtsc), "ntsc");
    tv_->addItem(Text(text::kPal), "pal");
    // Any standard other than "pal" shows NTSC, and any aspect other than "4:3" shows wide screen.
    tv_->setCurrentIndex(c.tv == "pal" ? 1 : 0);
    FillResolutions();
    aspect_->clear();
    aspect_->addItem(Text(text::kFullScreen), "4:3");
    aspect_->addItem(Text(text::kWideScreen), "16:9");
    aspect_->setCurrentIndex(c.aspect == "4:3" ? 0 : 1);
    filling_ = false;
    emit Changed();
}

void CDvdSettingsPanel::FillResolutions() {
    // The labels depend on the standard, for example "medium" under PAL uses text id kHigh576 + 1.
    // A stored resolution matching no name leaves the first item, high, selected.
    const bool pal = tv_->currentData().toString() == "pal";
    const int first = pal ? text::kHigh576 : text::kHigh480;
    const std::string current = context_.app.Choices().resolution;
    resolution_->clear();
    for (int i = 0; i < 3; ++i) {
        resolution_->addItem(Text(first + i), kResolutionNames[i]);
        if (current == kResolutionNames[i]) resolution_->setCurrentIndex(i);
    }
}

void CDvdSettingsPanel::OnSettingChanged() {
    if (filling_) return;
    DvdChoices c = context_.app.Choices();
    c.tv = tv_->currentData().toString().toStdString();
    c.aspect = aspect_->currentData().toString().toStdString();
    // An empty resolution box (index -1) keeps the stored resolution.
    if (resolution_->currentIndex() >= 0) c.resolution = resolution_->currentData().toString().toStdString();
    context_.app.SetChoices(c);
    // The resolutions are named by their sizes, which follow the standard.
    filling_ = true;
    FillResolutions();
    filling_ = false;
    emit Changed();
    TellOthers();
}

void CDvdSettingsPanel::OnChangeFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(this, Text(text::kSelectDestination), folder_->text(),
                                                             QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, and nothing changes.
    if (chosen.isEmpty()) return;
    context_.app.SetDvdFolder(Path(chosen));
    context_.app.CreateDvdFolder();
    folder_->setText(chosen);
    folder_->setToolTip(chosen);
    emit Changed();
    TellOthers();
}

void CDvdSettingsPanel::OnAdvanced() {
    CAdvancedSettingsDialog dialog(window(), context_.app.Choices());
    // A rejected dialog leaves the choices as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    context_.app.SetChoices(dialog.Choices());
    emit Changed();
    TellOthers();
}

void CDvdSettingsPanel::TellOthers() {
    // A copy: a panel's listener may open or close a window with a panel.
    const std::vector<CDvdSettingsPanel*> panels = Panels();
    for (CDvdSettingsPanel* p : panels)
        if (p != this && &p->context_.app == &context_.app && std::ranges::count(Panels(), p)) p->ShowChoices();
}

}  // namespace lumivale::gui
