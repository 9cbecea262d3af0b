/*
 * Shows a capture device's picture next to buttons for its tape transport, and captures one scene
 * at a time into the DVD folder through a DVD build. Begin lists the devices and opens the first
 * one. UseDevice tears down the preview, the tape control and the transport before it builds new
 * ones for the chosen device. A 100 ms timer calls Poll, which reads the tape position and status
 * and shows the newest preview picture. OnCapture stops the timer and the preview so the capture
 * can use the device, then restarts both after the build; closing, exiting and destruction each
 * stop the preview and the tape.
 */
#include "app/gui/camcorder_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/dvd_settings_panel.h"
#include "app/gui/environment_list.h"
#include "app/gui/gui_build_user.h"
#include "app/gui/gui_context.h"
#include "app/gui/gui_text.h"
#include "app/shell/lumi_app.h"
#include "authoring/camcorder_build.h"
#include "authoring/dvd_choices.h"
#include "authoring/vcr_control.h"
#include "core/diag_log.h"
#include "media/capture_preview.h"

namespace lumivale::gui {

namespace {

// The transport buttons in the order they are laid out.
constexpr ETransportMode kTransportButtons[] = {
    ETransportMode::kPlay,   ETransportMode::kStop,           ETransportMode::kPause,
    ETransportMode::kRewind, ETransportMode::kFastForward,    ETransportMode::kFastPlayReverse,
    ETransportMode::kFastPlayForward,
};
// Object names matched by index with kTransportButtons; the constructor loop indexes both by the
// same i, so the two arrays must keep the same length and order.
const char* const kTransportNames[] = {"vcrPlay",   "vcrStop",        "vcrPause",       "vcrRewind",
                                       "vcrFastForward", "vcrFastPlayReverse", "vcrFastPlayForward"};

// How often the tape position, its status and the picture are looked at.
constexpr int kPollMs = 100;
// Starting value of the scene length box; setRange comes first, so a default outside the range
// would be clamped by QSpinBox.
constexpr int kDefaultSceneSeconds = 60;
// Footage numbers past the capturable ones can be shown (a capture after the
// last one leaves 50), and are refused.
constexpr int kLargestFootageShown = 99;

// Makes a push button with the text in force and an object name; the parent widget owns it.
QPushButton* Button(QWidget* parent, int textId, const char* name) {
    auto* b = new QPushButton(Text(textId), parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

// Falls back to MakeTransport when no maker is given. The window opens no device here; Begin does
// that after construction.
CCamcorderWindow::CCamcorderWindow(CGuiContext& context, QWidget* parent, TransportMaker makeTransport)
    : QWidget(parent, Qt::Window),
      context_(context),
      makeTransport_(makeTransport ? std::move(makeTransport) : TransportMaker(MakeTransport)),
      preview_(std::make_unique<CCapturePreview>()) {
    setWindowTitle(Text(text::kCamcorderTitle));
    setObjectName("camcorderWindow");
    // The window is deleted after it closes, so no pointer to it may be kept past close().
    setAttribute(Qt::WA_DeleteOnClose);

    device_ = new QComboBox(this);
    device_->setObjectName("captureDevice");
    device_->setMinimumWidth(280);
    picture_ = new QLabel(this);
    picture_->setObjectName("cameraPicture");
    picture_->setFixedSize(kCameraPaneWidth, kCameraPaneHeight);
    picture_->setStyleSheet("background: black; color: white");
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setWordWrap(true);
    tape_ = new QLabel(this);
    tape_->setObjectName("tapeStatus");
    tape_->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* vcrBox = new QGroupBox(Text(text::kVcrControl), this);
    auto* vcrGrid = new QGridLayout(vcrBox);
    // The seven buttons fill a three-column grid row by row, for example i = 4 (fast forward) goes
    // to row 1, column 1. Each lambda captures its own mode by value.
    for (size_t i = 0; i < std::size(kTransportButtons); ++i) {
        const ETransportMode mode = kTransportButtons[i];
        QPushButton* b = Button(vcrBox, TransportModeText(mode), kTransportNames[i]);
        vcrGrid->addWidget(b, int(i) / 3, int(i) % 3);
        connect(b, &QPushButton::clicked, this, [this, mode] { OnTransport(int(mode)); });
        transportButtons_.push_back(b);
    }
    auto* vcrLayout = new QVBoxLayout;
    vcrLayout->addWidget(vcrBox);
    vcrLayout->addWidget(tape_, 1);

    footage_ = new QSpinBox(this);
    footage_->setObjectName("footageNumber");
    footage_->setRange(1, kLargestFootageShown);
    // The start title from the DVD choices is clamped to 1..kMaxFootageNumber, so the first number
    // shown can be captured even though the box allows up to 99.
    footage_->setValue(std::clamp(context_.app.Choices().startTitle, 1, kMaxFootageNumber));
    length_ = new QSpinBox(this);
    length_->setObjectName("sceneLength");
    length_->setRange(kMinSceneSeconds, kMaxSceneSeconds);
    length_->setValue(kDefaultSceneSeconds);
    settings_ = new CDvdSettingsPanel(context_, this);
    status_ = new QLabel(this);
    status_->setObjectName("captureStatus");

    playAndCapture_ = Button(this, text::kPlayAndCapture, "playAndCapture");
    capture_ = Button(this, text::kCaptureButton, "capture");
    createDvd_ = Button(this, text::kCreateDvd, "createDvd");
    auto* close = Button(this, text::kClose, "close");
    auto* exit = Button(this, text::kExit, "exit");

    auto* form = new QFormLayout;
    form->addRow(Text(text::kCamcorderDevice), device_);
    form->addRow(Text(text::kFootageNumber), footage_);
    form->addRow(Text(text::kSceneLength), length_);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(settings_, 1);
    auto* upper = new QHBoxLayout;
    upper->addWidget(picture_);
    upper->addLayout(vcrLayout, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(playAndCapture_);
    buttons->addWidget(capture_);
    buttons->addStretch();
    buttons->addWidget(createDvd_);
    buttons->addWidget(close);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(upper);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &CCamcorderWindow::Poll);
    connect(device_, &QComboBox::currentIndexChanged, this, &CCamcorderWindow::UseDevice);
    connect(playAndCapture_, &QPushButton::clicked, this, [this] { OnCapture(true); });
    connect(capture_, &QPushButton::clicked, this, [this] { OnCapture(false); });
    connect(createDvd_, &QPushButton::clicked, this, &CCamcorderWindow::OnCreateDvd);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(exit, &QPushButton::clicked, this, &CCamcorderWindow::OnExit);
    connect(settings_, &CDvdSettingsPanel::Changed, this, &CCamcorderWindow::ShowDvdState);
    // The transport buttons stay disabled until UseDevice finds a tape control whose Check passes.
    EnableTransport(false);
    ShowDvdState();
}

// The preview releases the device before the tape is stopped.
CCamcorderWindow::~CCamcorderWindow() {
    preview_->Stop();
    StopTape();
}

bool CCamcorderWindow::Begin() {
    // Found devices come first, then the entries of the environment variable; an entry that cannot
    // be resolved is logged and skipped.
    devices_ = ListCaptureDevices();
    for (const std::string& name : EnvironmentList(kCaptureDevicesVariable)) {
        CaptureDevice d;
        std::string error;
        if (FindCaptureDevice(name, {}, d, error)) devices_.push_back(d);
        else Log("Camcorder window: %s: %s", name.c_str(), error.c_str());
    }
    // With no device, the window closes and is deleted (WA_DeleteOnClose), so the caller must not
    // use it after false.
    if (devices_.empty()) {
        QMessageBox::information(this, "Lumivale", Text(text::kDvInitFailed));
        close();
        return false;
    }
    // Signals are blocked so that filling the box does not call UseDevice early. UseDevice(0) then
    // runs once, explicitly, and passes because current_ is still -1.
    device_->blockSignals(true);
    for (const CaptureDevice& d : devices_)
        device_->addItem(d.label.empty() || d.kind == ECaptureKind::kFile ? Q(d.name) : Q(d.name + " - " + d.label));
    device_->setCurrentIndex(0);
    device_->blockSignals(false);
    UseDevice(0);
    return true;
}

int CCamcorderWindow::FootageNumber() const { return footage_->value(); }

void CCamcorderWindow::UseDevice(int index) {
    // Out-of-range indexes and a second pick of the device in use are ignored, so re-choosing it
    // does not restart the preview.
    if (index < 0 || size_t(index) >= devices_.size() || index == current_) return;
    timer_->stop();
    preview_->Stop();
    StopTape();
    // The control is reset before the transport because it was built from a reference to
    // *transport_.
    control_.reset();
    transport_.reset();
    current_ = index;
    const CaptureDevice& device = devices_[size_t(index)];
    transport_ = makeTransport_(device);
    // This stays the warning when the device has no transport; otherwise Check gives 0 for a
    // usable tape or a text id explaining why not.
    int warning = text::kNotVcrModeVcrDisabled;
    if (transport_) {
        control_ = std::make_unique<CVcrControl>(*transport_);
        warning = control_->Check();
    }
    EnableTransport(warning == 0);
    picture_->clear();
    preview_->Start(device, kCameraPaneWidth, kCameraPaneHeight);
    timer_->start();
    // Polls at once so the tape status and picture show without waiting for the first tick.
    Poll();
    // Without the tape's buttons the camera can still be captured from.
    if (warning) QMessageBox::warning(this, "Warning", Text(warning));
}

void CCamcorderWindow::EnableTransport(bool enabled) {
    for (QPushButton* b : transportButtons_) b->setEnabled(enabled);
    playAndCapture_->setEnabled(enabled);
}

void CCamcorderWindow::OnTransport(int mode) {
    const auto m = static_cast<ETransportMode>(mode);
    // A missing control and a refused press both produce the same warning naming the mode; Poll
    // then shows the tape's new state.
    if (!control_ || !control_->Press(m))
        QMessageBox::warning(this, "Warning", Q(FormatText(text::kVcrModeRefused, GetText(TransportModeText(m)).c_str())));
    Poll();
}

void CCamcorderWindow::Poll() {
    if (transport_ && control_) {
        const double at = transport_->TapeSeconds();
        // Negative tape positions reach the preview as 0.
        preview_->SetTapeSeconds(std::max(0.0, at));
        tape_->setText(Q(TransportStatusText(*transport_, control_->VcrFlag())));
    } else {
        tape_->setText(Text(text::kNoVcrControl));
    }
    // Without a new picture the last one stays; the preview's problem text appears only while no
    // picture has been shown.
    PreviewPicture p;
    if (preview_->TakePicture(p)) {
        // A deep copy: the pixmap may otherwise keep pointing into p's bytes.
        const QImage image = QImage(p.bgra.data(), p.width, p.height, p.width * 4, QImage::Format_RGB32).copy();
        picture_->setPixmap(QPixmap::fromImage(image));
    } else if (picture_->pixmap().isNull()) {
        picture_->setText(Q(preview_->Problem()));
    }
}

void CCamcorderWindow::OnCapture(bool play) {
    // No device has been opened yet.
    if (current_ < 0) return;
    const int footage = footage_->value();
    if (!FootageCapturable(footage)) {
        QMessageBox::information(this, "Lumivale", Q(FormatText(text::kSceneNotCaptured, footage)));
        return;
    }
    // The clamped length is written back so the box shows what is actually captured.
    const int seconds = ClampSceneSeconds(length_->value());
    length_->setValue(seconds);
    // The capture takes the device, and drives the tape on its own thread.
    timer_->stop();
    preview_->Stop();
    // Copied so the build and the preview restart below use the same device value.
    const CaptureDevice device = devices_[size_t(current_)];
    CVcrTransport* transport = transport_.get();
    double titleSeconds = 0.0;
    int64_t usedBytes = 0;
    double usedPercent = 0.0;
    // The lambda writes the build's results into these locals by reference; they are read only
    // after RunDvdBuild returns. The build fails here when another job holds the gate, when the
    // capture fails, or when the user cancels.
    const bool made = RunDvdBuild(this, context_, [&](const DvdChoices& choices, const std::string& folder,
                                                      CVideoBuildUser& user, CProgress& progress) {
        CCamcorderBuild build(MakeDvdParams(choices), user, &progress);
        const bool ok = build.Capture(device, transport, footage, seconds, play, folder);
        titleSeconds = build.TitleSeconds();
        usedBytes = build.DiscBytesUsed();
        usedPercent = build.DiscPercentUsed();
        return ok;
    });
    if (made) {
        // The footage number advances only on success, for example 3 to 4. The size is shown in
        // millions of bytes, so 1,234,567,890 bytes shows as 1234.
        footage_->setValue(footage + 1);
        status_->setText(Q(FormatText(text::kSceneCaptured, footage, titleSeconds, footage) + "\n" +
                           FormatText(text::kDiscUsedByScenes, int(usedBytes / 1000000), usedPercent)));
    }
    // Runs whatever the outcome; the preview and timer restart even after a failed or cancelled
    // capture.
    ShowDvdState();
    preview_->Start(device, kCameraPaneWidth, kCameraPaneHeight);
    timer_->start();
    Poll();
}

void CCamcorderWindow::OnCreateDvd() {
    // Stops the tape and polls once so its status reads stopped before the burn question.
    StopTape();
    Poll();
    OfferBurn(this, context_);
}

void CCamcorderWindow::OnExit() {
    timer_->stop();
    preview_->Stop();
    StopTape();
    // The application ends with the camcorder task, as a whole and without error.
    QCoreApplication::exit(0);
}

void CCamcorderWindow::StopTape() {
    if (control_) control_->StopTape();
}

void CCamcorderWindow::ShowDvdState() {
    // A DVD is there to burn once the folder has its table of contents.
    createDvd_->setEnabled(QFileInfo::exists(Q(context_.app.DvdFolder() + "/VIDEO_TS/VIDEO_TS.IFO")));
}

void CCamcorderWindow::changeEvent(QEvent* event) {
    // A DVD may have been made or removed by another window meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowDvdState();
    QWidget::changeEvent(event);
}

void CCamcorderWindow::closeEvent(QCloseEvent* event) {
    // The picture and the tape stop with the window.
    timer_->stop();
    preview_->Stop();
    StopTape();
    QWidget::closeEvent(event);
}

}  // namespace lumivale::gui
