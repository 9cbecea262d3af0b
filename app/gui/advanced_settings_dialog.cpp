/*
 * Edits a copy of a DvdChoices in a modal dialog and hands it back only when OK is pressed and the
 * disc size is valid. The constructor builds each control from the given choices. Small lambdas
 * keep the dependent controls (the matrix help, and the menu's chapter and background fields) in
 * step with the controls they belong to. accept reads every control into a fresh record, checks
 * the disc size, and only then replaces the stored choices, so a cancelled or refused dialog
 * leaves Choices() as it was.
 */
#include "app/gui/advanced_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/gui/gui_text.h"

namespace lumivale::gui {

CAdvancedSettingsDialog::CAdvancedSettingsDialog(QWidget* parent, const DvdChoices& choices)
    : QDialog(parent), choices_(choices) {
    setWindowTitle(Text(text::kAdvancedTitle));
    setObjectName("advancedSettingsDialog");
    auto* layout = new QVBoxLayout(this);

    auto* sizeBox = new QGroupBox(Text(text::kDiscSize), this);
    sizeBox->setObjectName("discSize");
    auto* sizeLayout = new QVBoxLayout(sizeBox);
    size_ = new QButtonGroup(this);
    // Button ids 0 to 2 are the presets and line up with kDiscSizeNames. Id 3 is the custom field.
    const int sizeTexts[] = {text::kDiscSize47, text::kDiscSize147, text::kDiscSize650};
    // Stays 3 (custom) when no preset name matches. For example, a discSize of "1000000000"
    // selects the custom button and fills the field with that text.
    int checked = 3;
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(Text(sizeTexts[i]), sizeBox);
        b->setObjectName(QString("discSize%1").arg(i));
        size_->addButton(b, i);
        sizeLayout->addWidget(b);
        if (choices.discSize == kDiscSizeNames[i]) checked = i;
    }
    auto* custom = new QRadioButton(Text(text::kDiscSizeCustom), sizeBox);
    custom->setObjectName("discSizeCustom");
    size_->addButton(custom, 3);
    // The field is filled only for a custom size; for a preset it stays empty and shows the
    // placeholder.
    customBytes_ = new QLineEdit(checked == 3 ? QString::fromStdString(choices.discSize) : QString(), sizeBox);
    customBytes_->setObjectName("customBytes");
    customBytes_->setPlaceholderText("4700000000");
    auto* customRow = new QHBoxLayout;
    customRow->addWidget(custom);
    customRow->addWidget(customBytes_);
    sizeLayout->addLayout(customRow);
    size_->button(checked)->setChecked(true);
    layout->addWidget(sizeBox);

    auto* form = new QFormLayout;
    matrix_ = new QComboBox(this);
    matrix_->setObjectName("matrix");
    matrix_->addItem(Text(text::kMatrixStandard), "standard");
    matrix_->addItem(Text(text::kMatrixAnimation), "animation");
    matrix_->setItemData(1, Text(text::kMatrixAnimationHelp), Qt::ToolTipRole);
    matrixHelp_ = new QLabel(Text(text::kMatrixAnimationHelp), this);
    matrixHelp_->setObjectName("matrixHelp");
    matrixHelp_->setWordWrap(true);
    // The help belongs to the animation matrix: shown while it is chosen.
    auto followMatrix = [this] {
        const bool animation = matrix_->currentIndex() == 1;
        matrixHelp_->setVisible(animation);
        matrix_->setToolTip(animation ? Text(text::kMatrixAnimationHelp) : QString());
    };
    // Connected before the index is set. The direct call below is still needed, because setting
    // index 0 on a combo box already at 0 emits no signal.
    connect(matrix_, &QComboBox::currentIndexChanged, this, followMatrix);
    matrix_->setCurrentIndex(choices.matrix == "animation" ? 1 : 0);
    followMatrix();
    form->addRow(Text(text::kMatrix), matrix_);
    form->addRow(QString(), matrixHelp_);
    compress_ = new QCheckBox(Text(text::kCompressAudio), this);
    compress_->setObjectName("compressAudio");
    compress_->setChecked(choices.audio == "mp2");
    form->addRow(compress_);
    layout->addLayout(form);

    auto* syncBox = new QGroupBox(Text(text::kSyncCorrection), this);
    syncBox->setObjectName("syncCorrection");
    auto* syncForm = new QFormLayout(syncBox);
    audioDelay_ = new QSpinBox(syncBox);
    audioDelay_->setObjectName("audioDelay");
    videoDelay_ = new QSpinBox(syncBox);
    videoDelay_->setObjectName("videoDelay");
    // Values outside ±10000 ms from the choices are clamped by setValue.
    for (QSpinBox* s : {audioDelay_, videoDelay_}) s->setRange(-10000, 10000);
    audioDelay_->setValue(choices.audioDelayMs);
    videoDelay_->setValue(choices.videoDelayMs);
    auto* audioLabel = new QLabel(Text(text::kAudioDelay), syncBox);
    audioLabel->setObjectName("audioDelayLabel");
    auto* videoLabel = new QLabel(Text(text::kVideoDelay), syncBox);
    videoLabel->setObjectName("videoDelayLabel");
    syncForm->addRow(audioLabel, audioDelay_);
    syncForm->addRow(videoLabel, videoDelay_);
    layout->addWidget(syncBox);

    auto* startForm = new QFormLayout;
    startTitle_ = new QSpinBox(this);
    startTitle_->setObjectName("startTitle");
    startTitle_->setRange(1, kMaxTitles);
    startTitle_->setValue(choices.startTitle);
    startForm->addRow(Text(text::kStartingNumber), startTitle_);
    layout->addLayout(startForm);

    menu_ = new QCheckBox(Text(text::kMakeMenu), this);
    menu_->setObjectName("makeMenu");
    // Chapter menus alone also tick the title menu, since accept keeps them only together with it.
    menu_->setChecked(choices.menu || choices.chapterMenus);
    chapterMenus_ = new QCheckBox(Text(text::kChapterMenus), this);
    chapterMenus_->setObjectName("chapterMenus");
    chapterMenus_->setChecked(choices.chapterMenus);
    menuBackground_ = new QLineEdit(QString::fromStdString(choices.menuBackground), this);
    menuBackground_->setObjectName("menuBackground");
    auto* browse = new QPushButton(Text(text::kMenuBackgroundBrowse), this);
    browse->setObjectName("menuBackgroundBrowse");
    auto* menuForm = new QFormLayout;
    menuForm->addRow(menu_);
    menuForm->addRow(chapterMenus_);
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->addWidget(menuBackground_);
    backgroundRow->addWidget(browse);
    menuForm->addRow(Text(text::kMenuBackground), backgroundRow);
    layout->addLayout(menuForm);
    // The chapter menus and the background belong to the title menu.
    auto followMenu = [this, browse] {
        const bool on = menu_->isChecked();
        chapterMenus_->setEnabled(on);
        menuBackground_->setEnabled(on);
        browse->setEnabled(on);
    };
    // Called once so the enabled state matches the initial tick before any toggle happens.
    followMenu();
    connect(menu_, &QCheckBox::toggled, this, followMenu);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString picture = QFileDialog::getOpenFileName(this, Text(text::kMenuBackground),
                                                             menuBackground_->text(), Text(text::kMenuBackgroundFilter));
        // A cancelled file dialog returns an empty string, which leaves the field unchanged.
        if (!picture.isEmpty()) menuBackground_->setText(picture);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancelButton));
    layout->addWidget(buttons);
    // Goes to the overridden accept, which may refuse and keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CAdvancedSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CAdvancedSettingsDialog::accept() {
    DvdChoices c = choices_;
    // checkedId is -1 when no button is checked; that case, like id 3, falls to the custom text.
    const int size = size_->checkedId();
    c.discSize = size >= 0 && size < 3 ? kDiscSizeNames[size] : customBytes_->text().trimmed().toStdString();
    // The size is checked by normalizing a copy. If normalizing changes the text, the text is
    // taken as unacceptable, a warning is shown, and the dialog stays open with its stored choices
    // untouched.
    DvdChoices checkedSize = c;
    NormalizeDvdChoices(checkedSize);
    if (checkedSize.discSize != c.discSize) {
        QMessageBox::warning(this, "Lumivale", Text(text::kBadDiscSize, customBytes_->text()));
        return;
    }
    c.matrix = matrix_->currentData().toString().toStdString();
    c.audio = compress_->isChecked() ? "mp2" : "lpcm";
    c.audioDelayMs = audioDelay_->value();
    c.videoDelayMs = videoDelay_->value();
    c.startTitle = startTitle_->value();
    c.menu = menu_->isChecked();
    // With the title menu off, the chapter menus and the background are dropped even if they were
    // set.
    c.chapterMenus = c.menu && chapterMenus_->isChecked();
    c.menuBackground = c.menu ? menuBackground_->text().trimmed().toStdString() : std::string();
    // Assigned only here, after the size check has passed.
    choices_ = c;
    QDialog::accept();
}

}  // namespace lumivale::gui
