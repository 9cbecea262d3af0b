/*
 * Builds the photo effects window from a Settings value and hands the choices back through
 * Chosen(). The narration is tracked in narrationPath_, erased_ and recorded_: Erase clears the
 * path and sets erased_, and a recording stopped whole points the path at the photo's .wav and
 * sets recorded_. The recorder and the player share ShowNarration(), which runs again after every
 * change of their state to set the button texts and enablement, so Record is off while playing and
 * Play is off while recording. done() ends both before the window closes.
 */
#include "app/gui/photo_effects_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/gui/effect_sample.h"
#include "app/gui/gui_text.h"
#include "app/gui/narration_recorder.h"
#include "app/gui/pcm_player.h"
#include "media/media_decoder.h"
#include "slideshow/effect_names.h"
#include "slideshow/slide_show_list.h"

namespace lumivale::gui {

namespace {

// Each choice's id is stored as item data; the choice named "None" shows the translated text
// instead of its own name.
QComboBox* EffectBox(QWidget* parent, const char* name, const std::vector<EffectChoice>& choices, int32_t current) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const EffectChoice& c : choices) box->addItem(c.name == "None" ? Text(text::kEffectNone) : Q(c.name), c.id);
    // An id without a name (an old project's) shows as "None".
    const int index = box->findData(current);
    // Falls back to the entry whose data is -1; if no entry had -1, findData would give -1 and the
    // box would show no selection.
    box->setCurrentIndex(index >= 0 ? index : box->findData(-1));
    return box;
}

// Values outside 0..kMaxPhaseSeconds are clamped by QSpinBox, so a stored time above the maximum
// shows as the maximum.
QSpinBox* SecondsBox(QWidget* parent, const char* name, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, kMaxPhaseSeconds);
    box->setValue(value);
    return box;
}

}  // namespace

CPhotoEffectsDialog::CPhotoEffectsDialog(QWidget* parent, const Settings& start)
    : QDialog(parent), photo_(start.photo), nextPhoto_(start.nextPhoto), narrationPath_(start.narration) {
    setObjectName("photoEffectsDialog");
    setWindowTitle(Text(text::kEffectsTitle));
    showTime_ = SecondsBox(this, "showTime", start.showSeconds);
    transitionTime_ = SecondsBox(this, "transitionTime", start.transitionSeconds);
    panZoom_ = EffectBox(this, "panZoom", PanZoomChoices(), start.panZoom);
    transition_ = EffectBox(this, "transition", TransitionChoices(), start.transition);
    narration_ = new QLabel(this);
    narration_->setObjectName("narration");
    record_ = new QPushButton(Text(text::kNarrationRecord), this);
    record_->setObjectName("recordNarration");
    play_ = new QPushButton(Text(text::kPlay), this);
    play_->setObjectName("playNarration");
    erase_ = new QPushButton(Text(text::kNarrationErase), this);
    erase_->setObjectName("eraseNarration");
    input_ = new QComboBox(this);
    input_->setObjectName("microphone");
    level_ = new QProgressBar(this);
    level_->setObjectName("recordLevel");
    level_->setRange(0, 100);
    level_->setValue(0);
    level_->setTextVisible(false);
    recordedTime_ = new QLabel(this);
    recordedTime_->setObjectName("recordedTime");
    applyToAll_ = new QCheckBox(Text(text::kApplyToAll), this);
    applyToAll_->setObjectName("applyToAll");
    sample_ = new CEffectSample(this);
    sample_->setObjectName("effectSample");
    recorder_ = new CNarrationRecorder(this);
    player_ = new CPcmPlayer(this);

    auto* form = new QFormLayout;
    form->addRow(Text(text::kEffectsShowTime), showTime_);
    form->addRow(Text(text::kEffectsTransitionTime), transitionTime_);
    form->addRow(Text(text::kEffectsKenBurns), panZoom_);
    form->addRow(Text(text::kEffectsTransition), transition_);
    auto* narrationRow = new QHBoxLayout;
    narrationRow->addWidget(narration_, 1);
    narrationRow->addWidget(record_);
    narrationRow->addWidget(play_);
    narrationRow->addWidget(erase_);
    form->addRow(Text(text::kEffectsNarration), narrationRow);
    form->addRow(Text(text::kMicrophone), input_);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(level_, 1);
    levelRow->addWidget(recordedTime_);
    form->addRow(QString(), levelRow);

    auto* sampleBox = new QVBoxLayout;
    sampleBox->addWidget(new QLabel(Text(text::kEffectSample), this));
    sampleBox->addWidget(sample_);
    sampleBox->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addLayout(sampleBox);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(Text(text::kOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    buttons->addButton(Text(text::kCancelButton), QDialogButtonBox::RejectRole)->setObjectName("cancel");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(applyToAll_);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Erasing also clears recorded_, so the caller sees an erase and no new recording, and
    // Chosen() then reports no narration.
    connect(erase_, &QPushButton::clicked, this, [this] {
        erased_ = true;
        recorded_ = false;
        narrationPath_.clear();
        ShowNarration();
    });
    connect(record_, &QPushButton::clicked, this, &CPhotoEffectsDialog::OnRecord);
    connect(play_, &QPushButton::clicked, this, &CPhotoEffectsDialog::OnPlay);
    // Both the end of the sound and a failure leave the player stopped, so the buttons are set
    // again.
    connect(player_, &CPcmPlayer::Finished, this, &CPhotoEffectsDialog::ShowNarration);
    connect(player_, &CPcmPlayer::Failed, this, &CPhotoEffectsDialog::ShowNarration);
    // The level is turned into a 0..100 percentage, rounded to nearest, so 0.456 shows 46. The
    // time reads m:ss.t; for example 75300 ms gives 1, 75 % 60 = 15 and 753 % 10 = 3, shown as
    // 1:15.3.
    connect(recorder_, &CNarrationRecorder::Progress, this, [this](double level, qint64 ms) {
        level_->setValue(int(level * 100.0 + 0.5));
        recordedTime_->setText(Text(text::kRecordingTime, QString("%1:%2.%3")
                                                              .arg(ms / 60000)
                                                              .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                                                              .arg(ms / 100 % 10)));
    });
    // Changing either effect restarts the moving sample with the new pair of ids.
    connect(panZoom_, &QComboBox::currentIndexChanged, this, &CPhotoEffectsDialog::ShowSample);
    connect(transition_, &QComboBox::currentIndexChanged, this, &CPhotoEffectsDialog::ShowSample);
    // The inputs are filled before ShowNarration(), which enables the microphone box only when it
    // holds at least one device.
    FillInputs();
    ShowNarration();
    ShowSample();
}

CPhotoEffectsDialog::~CPhotoEffectsDialog() = default;

// completeBaseName drops only the last suffix, so /p/a.b.jpg becomes /p/a.b.wav in the same
// folder.
QString CPhotoEffectsDialog::NarrationFileOf(const QString& photo) {
    const QFileInfo info(photo);
    return info.dir().filePath(info.completeBaseName() + ".wav");
}

// Each input's id is its item data, which is what OnRecord matches against. The system default is
// made current, and with no inputs the box stays empty.
void CPhotoEffectsDialog::FillInputs() {
    const QAudioDevice preferred = QMediaDevices::defaultAudioInput();
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        input_->addItem(device.description(), device.id());
        if (device.id() == preferred.id()) input_->setCurrentIndex(input_->count() - 1);
    }
}

void CPhotoEffectsDialog::OnRecord() {
    if (recorder_->IsRecording()) {
        // Only a whole recording replaces the narration; after a failed one, narrationPath_ still
        // holds the previous narration.
        const bool whole = recorder_->Stop();
        level_->setValue(0);
        if (whole) {
            narrationPath_ = NarrationFileOf(photo_);
            recorded_ = true;
            erased_ = false;
        } else {
            QMessageBox::warning(this, "Lumivale", Text(text::kNarrationNotRecorded, recorder_->ErrorText()));
        }
        ShowNarration();
        return;
    }
    // The device is found by the id kept in the box. If no device matches, it stays a
    // default-constructed QAudioDevice and is passed on as it is.
    QAudioDevice device;
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        if (d.id() == input_->currentData().toByteArray()) device = d;
    // Recording goes into the photo's .wav file, but narrationPath_ is only changed once a whole
    // recording is stopped.
    if (!recorder_->Start(device, Path(NarrationFileOf(photo_)))) {
        QMessageBox::warning(this, "Lumivale", recorder_->ErrorText());
        return;
    }
    recordedTime_->clear();
    ShowNarration();
}

// Play toggles the player. With no narration path nothing is started, and a failed Start is
// reported along with the player's error text.
void CPhotoEffectsDialog::OnPlay() {
    if (player_->IsPlaying()) {
        player_->Stop();
    } else if (!narrationPath_.isEmpty() && !player_->Start(FileSound(Path(narrationPath_)))) {
        QMessageBox::warning(this, "Lumivale", Text(text::kCannotPlaySound, player_->ErrorText()));
    }
    ShowNarration();
}

void CPhotoEffectsDialog::ShowSample() {
    sample_->Show(photo_, nextPhoto_, panZoom_->currentData().toInt(), transition_->currentData().toInt());
}

// Stopping a recording here goes through OnRecord, so a failed stop still shows its warning before
// the window closes.
void CPhotoEffectsDialog::done(int result) {
    // Closing the window ends a recording (what was said is kept) and the sound.
    if (recorder_->IsRecording()) OnRecord();
    player_->Stop();
    QDialog::done(result);
}

void CPhotoEffectsDialog::ShowNarration() {
    const bool recording = recorder_->IsRecording();
    const bool playing = player_->IsPlaying();
    record_->setText(Text(recording ? text::kNarrationStop : text::kNarrationRecord));
    // Record stays available while recording, because it is the same button that stops the
    // recording.
    record_->setEnabled(!playing && !photo_.isEmpty());
    play_->setText(Text(playing ? text::kNarrationStop : text::kPlay));
    play_->setEnabled(!recording && !narrationPath_.isEmpty());
    erase_->setEnabled(!recording && !playing && !narrationPath_.isEmpty());
    input_->setEnabled(!recording && input_->count() > 0);
    if (narrationPath_.isEmpty()) {
        narration_->setText(Text(text::kEffectNone));
        return;
    }
    // No length is probed while a recording is under way; only the file name is shown.
    if (recording) {
        narration_->setText(QFileInfo(narrationPath_).fileName());
        return;
    }
    // Its length in whole seconds, as the show counts it; a slide lasts at
    // least as long as its narration.
    const double seconds = CMediaDecoder::ProbeAudioLength(Path(narrationPath_));
    // For example, a 7.8 s narration with a showing time of 5 raises it to 7, and 5.4 s leaves 5,
    // since the value is truncated.
    if (seconds > showTime_->value()) showTime_->setValue(int(seconds));
    narration_->setText(QFileInfo(narrationPath_).fileName() + "  (" +
                        Q(FormatText(text::kNarrationLength, int(seconds > 0 ? seconds : 0))) + ")");
}

// The ids are read from the item data of the boxes. photo and nextPhoto are left empty in the
// result, since they are inputs to the window and not choices.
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
