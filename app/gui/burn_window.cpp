/*
 * Runs the burn window. It opens the source once, lists the recorders, runs a DVD check of the
 * source in the background, and records discs on a QThread while a 100 ms timer copies the
 * worker's progress into the bar and status line. OnBurn takes the shared job gate and starts the
 * worker; the worker's finished handler reports the count of discs recorded, returns the window to
 * idle and releases the gate. SetIdle derives every button's enabled state from whether a burn is
 * running, whether the source is usable and whether any device is listed. Closing is refused while
 * the worker exists.
 */
#include "app/gui/burn_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QPointer>
#include <QtConcurrent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "app/gui/environment_list.h"
#include "app/gui/gui_context.h"
#include "app/gui/gui_text.h"
#include "app/gui/ui_thread.h"
#include "platform/sg_io_transport.h"
#include "recorder/burner.h"
#include "verify/dvd_verifier.h"

namespace lumivale::gui {

namespace {

// Recorder messages as message boxes on the UI thread.
class CBoxMessages : public CRecorderMessages {
public:
    explicit CBoxMessages(QWidget* parent) : parent_(parent) {}
    // Error traces and warnings become warning boxes; everything else becomes an information box.
    // The call is passed to OnUiThread because Show is also called from the burn worker.
    void Show(EMessageBox box, const std::string& text) override {
        const QString caption = box == EMessageBox::kErrorTrace ? Text(text::kErrorTrace)
                                : box == EMessageBox::kWarning  ? QString("Warning")
                                                                : QString("Lumivale");
        OnUiThread([&] {
            if (box == EMessageBox::kErrorTrace || box == EMessageBox::kWarning)
                QMessageBox::warning(parent_, caption, Q(text));
            else
                QMessageBox::information(parent_, caption, Q(text));
        });
    }

private:
    QWidget* parent_;
};

}  // namespace

CBurnWindow::CBurnWindow(CGuiContext& context, const QString& source, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context), sourcePath_(source) {
    setWindowTitle(Text(text::kCreateDvdDisc));
    setObjectName("burnWindow");
    setAttribute(Qt::WA_DeleteOnClose);

    sourceText_ = new QLabel(this);
    sourceText_->setWordWrap(true);
    label_ = new QLineEdit(Text(text::kDefaultDiscLabel), this);
    label_->setObjectName("discLabel");
    // Limited to 32 characters.
    label_->setMaxLength(32);
    sizeText_ = new QLabel(this);
    sizeText_->setObjectName("dataSize");
    sizeBar_ = new QProgressBar(this);
    // The bar counts permille of kDvdCapacityBlocks. A source of half that size shows 500; a
    // larger one is capped at 1000.
    sizeBar_->setRange(0, 1000);
    sizeBar_->setTextVisible(false);
    recorder_ = new QComboBox(this);
    recorder_->setObjectName("recorder");
    speed_ = new QComboBox(this);
    speed_->setObjectName("speed");
    for (const CSpeedChoice& c : kSpeedChoices) speed_->addItem(Text(c.textId), c.kBps);
    copies_ = new QSpinBox(this);
    copies_->setObjectName("copies");
    copies_->setRange(1, 99);
    burnProof_ = new QCheckBox(Text(text::kBurnProof), this);
    burnProof_->setChecked(true);  // the drive always records without buffer underruns
    readBack_ = new QCheckBox(Text(text::kVerifyAfterBurn), this);
    readBack_->setObjectName("readBack");
    check_ = new QLabel(this);
    check_->setObjectName("dvdCheck");
    check_->setWordWrap(true);
    check_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    writeBar_ = new QProgressBar(this);
    writeBar_->setObjectName("writeProgress");
    writeBar_->setRange(0, 1000);
    status_ = new QLabel(this);
    status_->setObjectName("burnStatus");
    burn_ = new QPushButton(Text(text::kBurnButton), this);
    burn_->setObjectName("burn");
    testWrite_ = new QPushButton(Text(text::kTestWriteCaption), this);
    testWrite_->setObjectName("testWrite");
    exit_ = new QPushButton(Text(text::kExit), this);
    exit_->setObjectName("exit");

    auto* form = new QFormLayout;
    form->addRow(sourceText_);
    form->addRow(Text(text::kDiscLabel), label_);
    form->addRow(sizeText_);
    form->addRow(sizeBar_);
    form->addRow(Text(text::kRecorderLabel), recorder_);
    form->addRow(Text(text::kSpeedLabel), speed_);
    form->addRow(Text(text::kCopiesLabel), copies_);
    form->addRow(burnProof_);
    form->addRow(readBack_);
    form->addRow(check_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {testWrite_, burn_, exit_}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(writeBar_);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    resize(520, 360);

    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &CBurnWindow::Refresh);
    connect(burn_, &QPushButton::clicked, this, [this] { OnBurn(false); });
    connect(testWrite_, &QPushButton::clicked, this, [this] {
        const QString t = Text(text::kTestWriteText1) + Text(text::kTestWriteText2) + Text(text::kTestWriteText3);
        if (QMessageBox::information(this, Text(text::kTestWriteCaption), t, QMessageBox::Ok | QMessageBox::Cancel) ==
            QMessageBox::Ok)
            OnBurn(true);
    });
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);

    // The source: a folder is laid out as an image now and kept for every copy.
    std::string message;
    const std::string label = Path(label_->text());
    // For a folder, the label typed so far is written into the image laid out here.
    sourceOk_ = source_.Open(Path(source), &label, message);
    if (sourceOk_) {
        sourceText_->setText(Q(source_.Description()));
        label_->setEnabled(!source_.IsImage());
        const uint32_t blocks = source_.Sectors().SectorCount();
        sizeText_->setText(Q(BurnSizeText(blocks)));
        sizeBar_->setValue(int(std::min(1000.0, blocks * 1000.0 / kDvdCapacityBlocks)));
        // A source too big for the disc keeps the window open but marks the source unusable, so
        // SetIdle leaves Burn and Test Write disabled. The DVD check still runs.
        if (!SourceFitsDisc(blocks)) {
            QMessageBox::warning(this, "Warning", Text(text::kSourceTooBig));
            sourceOk_ = false;
        }
        CheckSource();
    } else {
        sourceText_->setText(Q(message));
    }
    ListRecorders();
    SetIdle(true);
}

void CBurnWindow::CheckSource() {
    check_->setText(Text(text::kCheckingDvd));
    // The window deletes itself on close. The guarded pointer lets a check that finishes later be
    // dropped instead of touching a deleted window.
    QPointer<CBurnWindow> self(this);
    const std::string path = Path(sourcePath_);
    (void)QtConcurrent::run([self, path] {
        const VerifyReport report = CDvdVerifier().VerifyPath(path);
        QString text;
        bool clean = report.status == EVerifyStatus::kClean;
        if (report.status == EVerifyStatus::kUnreadable) {
            text = Text(text::kDvdCheckUnreadable, Q(report.unreadableReason));
        } else if (clean) {
            text = Text(text::kDvdCheckedClean);
        } else {
            // A header, then at most five findings, then "..." if there are more. For example, 8
            // findings give the header, 5 lines and "...".
            QStringList lines{Q(FormatText(text::kDvdCheckFindings, int(report.findings.size())))};
            // The first few; the CLI's `lumivale verify` lists them all.
            for (size_t i = 0; i < report.findings.size() && i < 5; ++i) lines << Q(FindingLine(report.findings[i]));
            if (report.findings.size() > 5) lines << "...";
            text = lines.join('\n');
        }
        // Queued to qApp, which lives on the UI thread, so ShowCheck runs there.
        QMetaObject::invokeMethod(qApp, [self, text, clean] {
            if (self) self->ShowCheck(text, clean);
        });
    });
}

void CBurnWindow::ShowCheck(const QString& text, bool clean) {
    // Green for a clean check; red for unreadable sources and for findings.
    check_->setStyleSheet(clean ? "color: #1a7f37" : "color: #b42318");
    check_->setText(text);
}

CBurnWindow::~CBurnWindow() {
    // Waits for a worker that is still running before the window's members go away.
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void CBurnWindow::ListRecorders() {
    // The drives this user may open, then the simulated ones.
    std::string error;
    // An empty device opens a transport only for scanning. That burner is discarded once the list
    // is built.
    auto transport = OpenRecorderTransport("", error);
    CLogOnlyMessages quiet;
    if (transport) {
        CBurner burner(std::move(transport), &quiet);
        const int n = burner.ScanRecorders();
        for (int i = 0; i < n; ++i) {
            recorder_->addItem(Q(burner.Recorder(i).name + " (" + burner.Recorder(i).devicePath + ")"));
            // devices_ stays index for index with the combo box entries. When it is empty, the "no
            // recorder" entry has no device, and SetIdle keeps burning disabled.
            devices_.push_back(burner.Recorder(i).devicePath);
        }
    }
    for (const std::string& simulated : EnvironmentList(kSimulatedRecordersVariable)) {
        recorder_->addItem(Q(simulated));
        devices_.push_back(simulated);
    }
    if (devices_.empty()) recorder_->addItem(Text(text::kNoRecorder));
}

void CBurnWindow::SetIdle(bool idle) {
    const bool canBurn = idle && sourceOk_ && !devices_.empty();
    burn_->setEnabled(canBurn);
    testWrite_->setEnabled(canBurn);
    exit_->setEnabled(idle);
    for (QWidget* w : {static_cast<QWidget*>(recorder_), static_cast<QWidget*>(speed_),
                       static_cast<QWidget*>(copies_)})
        w->setEnabled(idle);
    label_->setEnabled(idle && sourceOk_ && !source_.IsImage());
}

void CBurnWindow::OnBurn(bool testWrite) {
    // Ignores a second press while a burn runs, and any press with no device or no usable source.
    if (thread_ || devices_.empty() || !sourceOk_) return;
    // The gate allows one job at a time across windows. Every return after TryEnter succeeds must
    // call Leave, as the label failure below does.
    if (!context_.gate.TryEnter()) {
        QMessageBox::information(this, "Lumivale", Text(text::kAnotherJobRunning));
        return;
    }
    // A folder's label is written into the image again as it is now.
    if (!source_.IsImage()) {
        std::string message;
        const std::string label = Path(label_->text());
        if (!source_.Open(Path(sourcePath_), &label, message)) {
            context_.gate.Leave();
            QMessageBox::warning(this, "Lumivale", Q(message));
            return;
        }
    }
    // currentIndex is -1 for an empty combo box and is clamped to 0.
    const std::string device = devices_[size_t(std::max(0, recorder_->currentIndex()))];
    CBurnSettings settings;
    settings.kBps = speed_->currentData().toInt();
    settings.copies = copies_->value();
    settings.testWrite = testWrite;
    settings.verify = readBack_->isChecked();
    asked_ = settings.copies;
    recorded_ = 0;
    progress_.Update(0, 0);
    SetIdle(false);
    status_->setText(Text(text::kWritingDvd));
    // The worker uses source_, progress_ and this. closeEvent and the destructor keep the window
    // alive until the worker ends.
    thread_ = QThread::create([this, device, settings] {
        CBoxMessages messages(this);
        std::string error;
        auto transport = OpenRecorderTransport(device, error);
        if (!transport) {
            messages.Show(EMessageBox::kWarning, error);
            // These early returns leave recorded_ at 0, so the finished handler reports all copies
            // as not recorded.
            return;
        }
        CBurner burner(std::move(transport), &messages);
        if (burner.ScanRecorders() == 0) {
            messages.Show(EMessageBox::kWarning, FormatText(text::kNoSuchRecorder, device.c_str()));
            return;
        }
        CBurnJob job(burner, source_.Sectors(), messages, &progress_);
        CDrivePollWait wait(
            600, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
            [&] { messages.Show(EMessageBox::kWarning, FormatText(text::kNextDiscTimeout, 600)); });
        job.SetNextDiscWait(&wait);
        job.Run(0, settings);
        int recorded = 0;
        // Only discs with the kRecorded result count. recorded_ is written here on the worker and
        // read in the finished handler on the UI thread.
        for (EDiscResult r : job.Results()) recorded += r == EDiscResult::kRecorded ? 1 : 0;
        recorded_ = recorded;
    });
    // Runs on the UI thread once the worker ends, whichever way it ends.
    connect(thread_, &QThread::finished, this, [this] {
        timer_->stop();
        thread_->deleteLater();
        thread_ = nullptr;
        // One last read, so the final progress snapshot is shown before the summary.
        Refresh();
        // For example, 3 copies asked and 2 recorded gives the not-recorded text with 1 and 3. The
        // bar is filled only when every copy was recorded.
        status_->setText(recorded_ == asked_ ? Text(text::kBurnDone)
                                             : Q(FormatText(text::kDiscsNotRecorded, asked_ - recorded_, asked_)));
        writeBar_->setValue(recorded_ == asked_ ? 1000 : writeBar_->value());
        SetIdle(true);
        context_.gate.Leave();
        emit BurnFinished();
    });
    timer_->start();
    thread_->start();
}

void CBurnWindow::Refresh() {
    const CGuiProgress::Snapshot s = progress_.Latest();
    // The fraction is capped at 1 and scaled to permille. For example, done 2.5 of total 10 gives
    // 250. The bar is left alone while the total is 0.
    if (s.total > 0) writeBar_->setValue(int(std::min(1.0, s.done / s.total) * 1000));
    if (!s.caption.empty()) status_->setText(Q(s.caption));
}

void CBurnWindow::closeEvent(QCloseEvent* event) {
    // A disc being written is never left half done by closing the window.
    if (thread_) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace lumivale::gui
