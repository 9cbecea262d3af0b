#include "app/gui/photo_effects_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/gui/gui_text.h"
#include "media/media_decoder.h"
#include "slideshow/effect_names.h"
#include "slideshow/slide_show_list.h"

namespace lumivale::gui {

namespace {

QComboBox* EffectBox(QWidget* parent, const char* name, const std::vector<EffectChoice>& choices, int32_t current) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const EffectChoice& c : choices) box->addItem(c.name == "None" ? Text(text::kEffectNone) : Q(c.name), c.id);
    // An id without a name (an old project's) shows as "None".
    const int index = box->findData(current);
    box->setCurrentIndex(index >= 0 ? index : box->findData(-1));
    return box;
}

QSpinBox* SecondsBox(QWidget* parent, const char* name, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, kMaxPhaseSeconds);
    box->setValue(value);
    return box;
}

}  // namespace

CPhotoEffectsDialog::CPhotoEffectsDialog(QWidget* parent, const Settings& start)
    : QDialog(parent), narrationPath_(start.narration) {
    setObjectName("photoEffectsDialog");
    setWindowTitle(Text(text::kEffectsTitle));
    showTime_ = SecondsBox(this, "showTime", start.showSeconds);
    transitionTime_ = SecondsBox(this, "transitionTime", start.transitionSeconds);
    panZoom_ = EffectBox(this, "panZoom", PanZoomChoices(), start.panZoom);
    transition_ = EffectBox(this, "transition", TransitionChoices(), start.transition);
    narration_ = new QLabel(this);
    narration_->setObjectName("narration");
    erase_ = new QPushButton(Text(text::kNarrationErase), this);
    erase_->setObjectName("eraseNarration");
    applyToAll_ = new QCheckBox(Text(text::kApplyToAll), this);
    applyToAll_->setObjectName("applyToAll");

    auto* form = new QFormLayout;
    form->addRow(Text(text::kEffectsShowTime), showTime_);
    form->addRow(Text(text::kEffectsTransitionTime), transitionTime_);
    form->addRow(Text(text::kEffectsKenBurns), panZoom_);
    form->addRow(Text(text::kEffectsTransition), transition_);
    auto* narrationRow = new QHBoxLayout;
    narrationRow->addWidget(narration_, 1);
    narrationRow->addWidget(erase_);
    form->addRow(Text(text::kEffectsNarration), narrationRow);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(Text(text::kOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    buttons->addButton(Text(text::kCancelButton), QDialogButtonBox::RejectRole)->setObjectName("cancel");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(applyToAll_);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(erase_, &QPushButton::clicked, this, [this] {
        erased_ = true;
        narrationPath_.clear();
        ShowNarration();
    });
    ShowNarration();
}

void CPhotoEffectsDialog::ShowNarration() {
    erase_->setEnabled(!narrationPath_.isEmpty());
    if (narrationPath_.isEmpty()) {
        narration_->setText(Text(text::kEffectNone));
        return;
    }
    // Its length in whole seconds, as the show counts it.
    const double seconds = CMediaDecoder::ProbeAudioLength(Path(narrationPath_));
    narration_->setText(QFileInfo(narrationPath_).fileName() + "  (" +
                        Q(FormatText(text::kNarrationLength, int(seconds > 0 ? seconds : 0))) + ")");
}

CPhotoEffectsDialog::Settings CPhotoEffectsDialog::Chosen() const {
    Settings s;
    s.showSeconds = showTime_->value();
    s.transitionSeconds = transitionTime_->value();
    s.panZoom = panZoom_->currentData().toInt();
    s.transition = transition_->currentData().toInt();
    s.narration = narrationPath_;
    return s;
}

bool CPhotoEffectsDialog::ApplyToAll() const { return applyToAll_->isChecked(); }

}  // namespace lumivale::gui
