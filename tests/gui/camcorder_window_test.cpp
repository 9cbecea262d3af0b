// The camcorder window driven as a user drives it, with a recorded DV file
// standing in for the camcorder: its picture, its tape's buttons, a scene
// captured into a DVD that lsdvd and ffmpeg read, its own DVD folder and
// settings (shared with the main window), the window's answers when there is
// no camcorder or no tape to drive, and its Exit.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/gui/burn_window.h"
#include "app/gui/camcorder_window.h"
#include "app/gui/main_window.h"
#include "app/shell/lumi_app.h"
#include "authoring/dvd_choices.h"
#include "core/ui_text.h"
#include "media/capture_device.h"
#include "media/simulated_vcr.h"
#include "tests/gui/gui_test_util.h"

using namespace lumivale;
using namespace lumivale::gui;
using namespace lumivale::gui::test;

namespace {

// The eight tape buttons: with a file as the camcorder every one must be enabled, and when the
// tape cannot be driven every one must be disabled.
const char* const kTransportButtonNames[] = {"vcrPlay",        "vcrStop",           "vcrPause",          "vcrRewind",
                                             "vcrFastForward", "vcrFastPlayReverse", "vcrFastPlayForward", "playAndCapture"};

// The program's text for `id` with every carriage return removed, so it can be compared with the
// text a label or message box reports.
QString Texted(int id) { return QString::fromStdString(GetText(id)).remove('\r'); }

// The picture the window currently shows in its "cameraPicture" label; a null image while the
// label holds no pixmap.
QImage Shown(CCamcorderWindow* w) { return w->findChild<QLabel*>("cameraPicture")->pixmap().toImage(); }

}  // namespace

// QtTest runs the private slots in the order they are declared, and all of them share the one
// application, main window, DV tape and DVD folder made in initTestCase.
class CamcorderWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutACamcorderTheWindowExplainsAndCloses();
    void aRecordedFilePlaysAsACamcorderAndASceneBecomesATitle();
    void withoutVcrControlTheTapeButtonsAreOff();
    void itsOwnSettingsAndFolderMakeTheScene();
    // Last: it ends the application's event loops.
    void exitStopsTheTapeAndEndsTheApplication();
    void cleanupTestCase();

private:
    // The click is sent at once, so a modal box its handler opens must already be answered (by
    // AnswerBox or a timer) before Click returns.
    void Click(QWidget* window, const char* button) {
        QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);
    }

    // Opens the camcorder window on `dv` from the main window.
    CCamcorderWindow* Open(const QString& dv) {
        // The "file:" entry makes the recorded DV file the only capture device the program lists.
        qputenv(kCaptureDevicesVariable, ("file:" + dv).toUtf8());
        Click(window_.get(), "taskCamcorder");
        CCamcorderWindow* w = nullptr;
        // Polls for the new top-level window up to 100 times at 50 ms, about five seconds, and
        // gives nullptr if it never appears.
        for (int i = 0; i < 100 && !(w = TopLevel<CCamcorderWindow>("camcorderWindow")); ++i) QTest::qWait(50);
        return w;
    }

    // Holds the program's settings through UseOwnHome, and also the DV files and DVD folders made
    // here.
    QTemporaryDir home_;
    // 12-second NTSC DV recording used as the tape.
    QString dv_;
    // The default DVD folder, restored after the test that changes it.
    QString dvd_;
    std::unique_ptr<CLumiApp> app_;
    // Constructed with a reference to *app_, so it must be destroyed before app_.
    std::unique_ptr<CMainWindow> window_;
};

void CamcorderWindowTest::initTestCase() {
    QVERIFY(home_.isValid());
    UseOwnHome(home_.path());
    dv_ = home_.path() + "/tape.dv";
    // ffmpeg makes 12 seconds of test pattern at 29.97 frames per second with a 440 Hz tone; that
    // length leaves room for the 3 seconds of fast forward past the pause point and the 4-second
    // scene.
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:d=12", "-f", "lavfi", "-i",
                    "sine=f=440:d=12", "-target", "ntsc-dv", dv_}));
    app_ = std::make_unique<CLumiApp>();
    QVERIFY(app_->Start());
    dvd_ = home_.path() + "/DVD";
    app_->SetDvdFolder(dvd_.toStdString());
    QVERIFY(app_->CreateDvdFolder());
    window_ = std::make_unique<CMainWindow>(*app_);
    window_->show();
    // Clicks only reach a window that is shown on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void CamcorderWindowTest::withoutACamcorderTheWindowExplainsAndCloses() {
    // With a real device listed, the "no camcorder" answer cannot be reached.
    if (!ListCaptureDevices().empty()) QSKIP("this machine has a capture device");
    qunsetenv(kCaptureDevicesVariable);
    QString said;
    // AnswerBox presses Ok on the next message box and keeps its text in `said`.
    AnswerBox(QMessageBox::Ok, &said);
    Click(window_.get(), "taskCamcorder");
    QCOMPARE(said, Texted(text::kDvInitFailed));
    // The window closes itself after the message; QTRY_VERIFY polls until it is gone.
    QTRY_VERIFY(!TopLevel<CCamcorderWindow>("camcorderWindow"));
}

void CamcorderWindowTest::aRecordedFilePlaysAsACamcorderAndASceneBecomesATitle() {
    qputenv(kCaptureDevicesVariable, ("file:" + dv_).toUtf8());
    Click(window_.get(), "taskCamcorder");
    CCamcorderWindow* w = nullptr;
    QTRY_VERIFY((w = TopLevel<CCamcorderWindow>("camcorderWindow")) != nullptr);
    CVcrTransport* tape = w->Transport();
    QVERIFY(tape);
    for (const char* name : kTransportButtonNames) QVERIFY2(w->findChild<QPushButton*>(name)->isEnabled(), name);

    // The picture at the start of the tape, then moving pictures while it plays.
    QTRY_VERIFY(!Shown(w).isNull());
    const QImage still = Shown(w);
    Click(w, "vcrPlay");
    QCOMPARE(tape->Mode(), ETransportMode::kPlay);
    // The tape position must pass one second, so playing really moves it.
    QTRY_VERIFY(tape->TapeSeconds() > 1.0);
    QTRY_VERIFY(Shown(w) != still);
    QTRY_VERIFY(w->findChild<QLabel*>("tapeStatus")->text().contains(Texted(text::kVcrPlay)));

    // Pause holds the tape; fast forward winds it on, rewind back to the start.
    Click(w, "vcrPause");
    QCOMPARE(tape->Mode(), ETransportMode::kPause);
    const double paused = tape->TapeSeconds();
    // After 300 ms of pause the position must be exactly the same.
    QTest::qWait(300);
    QCOMPARE(tape->TapeSeconds(), paused);
    Click(w, "vcrFastForward");
    QTRY_VERIFY(tape->TapeSeconds() > paused + 3.0);
    const QImage wound = Shown(w);
    Click(w, "vcrRewind");
    QCOMPARE(tape->Mode(), ETransportMode::kRewind);
    // Rewinding stops exactly at the start of the tape.
    QTRY_COMPARE(tape->TapeSeconds(), 0.0);
    QTRY_VERIFY(Shown(w) != wound);
    Click(w, "vcrStop");
    QCOMPARE(tape->Mode(), ETransportMode::kStop);

    // Nothing to burn before the first scene.
    QVERIFY(!w->findChild<QPushButton*>("createDvd")->isEnabled());
    // Footage 1 of 4 seconds; any message the capture shows is answered.
    QCOMPARE(w->FootageNumber(), app_->Choices().startTitle);
    w->findChild<QSpinBox*>("footageNumber")->setValue(1);
    w->findChild<QSpinBox*>("sceneLength")->setValue(4);
    QStringList boxes;
    // While the capture runs, Click does not return and this timer fires every 50 ms from the
    // nested event loop. It records the text of any modal message box and dismisses it, so an
    // unexpected box fails the check below instead of hanging the test.
    QTimer answer;
    answer.setInterval(50);
    connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            if (box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
            else box->close();
        }
    });
    answer.start();
    Click(w, "capture");
    answer.stop();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
    QCOMPARE(w->FootageNumber(), 2);
    QVERIFY(w->findChild<QPushButton*>("createDvd")->isEnabled());
    QVERIFY(w->findChild<QLabel*>("captureStatus")->text().startsWith("Footage 1 captured"));
    QCOMPARE(LsdvdTitles(dvd_), 1);  // and clean to lumivale verify
    const QString listing = Run("lsdvd", {dvd_});
    QRegularExpressionMatch m =
        QRegularExpression(R"(Title: 01, Length: (\d\d):(\d\d):(\d\d)\.(\d\d\d))").match(listing);
    QVERIFY2(m.hasMatch(), qPrintable(listing));
    // For example "Length: 00:00:04.033" gives 0*3600 + 0*60 + 4 + 33/1000 = 4.033 seconds, which
    // is within half a second of the 4 asked.
    const double seconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt() +
                           m.captured(4).toInt() / 1000.0;
    QVERIFY2(std::abs(seconds - 4.0) <= 0.5, qPrintable(listing));
    int code = -1;
    // ffmpeg decodes the whole VOB and discards the result; -xerror stops it at the first error,
    // so a clean title needs exit code 0 and no error text.
    const QString decoded =
        Run("ffmpeg", {"-v", "error", "-xerror", "-i", dvd_ + "/VIDEO_TS/VTS_01_1.VOB", "-f", "null", "-"}, &code);
    QVERIFY2(code == 0 && decoded.trimmed().isEmpty(), qPrintable(decoded));
    // The picture comes back once the capture has let the file go.
    QTRY_VERIFY(!Shown(w).isNull());

    // Footage numbers past 49 are refused before anything is opened.
    w->findChild<QSpinBox*>("footageNumber")->setValue(50);
    QString refused;
    AnswerBox(QMessageBox::Ok, &refused);
    Click(w, "capture");
    QCOMPARE(refused, QString::fromStdString(FormatText(text::kSceneNotCaptured, 50)));
    // The refusal comes before any title set 50 is written.
    QVERIFY(!QFile::exists(dvd_ + "/VIDEO_TS/VTS_50_0.IFO"));

    // Create DVD: the tape stops, and Yes hands the folder to the burn window.
    Click(w, "vcrPlay");
    QString ready;
    AnswerBox(QMessageBox::Yes, &ready);
    Click(w, "createDvd");
    QCOMPARE(ready, Texted(text::kReadyToBurn));
    QCOMPARE(tape->Mode(), ETransportMode::kStop);
    CBurnWindow* burn = nullptr;
    QTRY_VERIFY((burn = TopLevel<CBurnWindow>("burnWindow")) != nullptr);
    // The burn window opens on the captured folder and reports its size against a 4.7G disc.
    QVERIFY(burn->findChild<QLabel*>("dataSize")->text().contains("% of a 4.7G DVD Disc"));
    burn->close();
    w->close();
}

// Each case gives the window a simulated 12-second VCR built from the case's tape and device type,
// in place of the transport for the DV file, and checks the single warning Begin shows.
void CamcorderWindowTest::withoutVcrControlTheTapeButtonsAreOff() {
    qputenv(kCaptureDevicesVariable, ("file:" + dv_).toUtf8());
    struct Case {
        const char* what;
        int deviceType;
        bool tapeIn;
        int warning;
    };
    const Case cases[] = {
        {"camera mode", kDeviceTypeCamera, true, text::kNotVcrModeVcrDisabled},
        {"no device type", kDeviceTypeNone, true, text::kNotVcrModeVcrDisabled},
        {"VCR without a tape", kDeviceTypeVcr, false, text::kNoTapeVcrDisabled},
    };
    for (const Case& c : cases) {
        auto* w = new CCamcorderWindow(window_->Context(), window_.get(), [&](const CaptureDevice&) {
            return std::make_unique<CSimulatedVcr>(12.0, c.tapeIn, c.deviceType);
        });
        w->show();
        QString said;
        AnswerBox(QMessageBox::Ok, &said);
        // Begin still succeeds when the tape cannot be driven; the warning is shown during it.
        QVERIFY(w->Begin());
        QCOMPARE(said, Texted(c.warning));
        for (const char* name : kTransportButtonNames)
            QVERIFY2(!w->findChild<QPushButton*>(name)->isEnabled(), qPrintable(QString(c.what) + ": " + name));
        // The camera itself can still be captured from.
        QVERIFY(w->findChild<QPushButton*>("capture")->isEnabled());
        // The picture still arrives without tape control.
        QTRY_VERIFY(!Shown(w).isNull());
        w->close();
    }
}

void CamcorderWindowTest::itsOwnSettingsAndFolderMakeTheScene() {
    const QString pal = home_.path() + "/pal.dv";
    // An 8-second 720x576 25 fps PAL recording, so the scene made below is PAL.
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:d=8", "-f", "lavfi", "-i", "sine=f=440:d=8",
                    "-target", "pal-dv", pal}));
    app_->SetChoices(DvdChoices{});  // NTSC, high, 16:9
    // Retranslate is called after each SetChoices here so the main window's controls show the new
    // choices.
    window_->Retranslate();
    CCamcorderWindow* w = Open(pal);
    QVERIFY(w);
    auto combo = [](QWidget* in, const char* name) { return in->findChild<QComboBox*>(name); };
    QCOMPARE(combo(w, "tvStandard")->currentText(), Texted(text::kNtsc));

    // PAL, 4:3, low in the camcorder window: kept in the settings, and the
    // main window shows them at once.
    combo(w, "tvStandard")->setCurrentIndex(1);
    combo(w, "aspect")->setCurrentIndex(0);
    combo(w, "resolution")->setCurrentIndex(2);
    // The resolution texts follow one another from kHigh576 in the list's order, so + 2 is the
    // text of index 2.
    QCOMPARE(combo(w, "resolution")->currentText(), Texted(text::kHigh576 + 2));
    QCOMPARE(QString::fromStdString(app_->Choices().tv), "pal");
    QCOMPARE(QString::fromStdString(app_->Choices().aspect), "4:3");
    QCOMPARE(QString::fromStdString(app_->Choices().resolution), "low");
    QCOMPARE(combo(window_.get(), "tvStandard")->currentText(), Texted(text::kPal));
    QCOMPARE(combo(window_.get(), "resolution")->currentText(), Texted(text::kHigh576 + 2));
    QCOMPARE(combo(window_.get(), "aspect")->currentText(), Texted(text::kFullScreen));
    // And the other way round.
    combo(window_.get(), "aspect")->setCurrentIndex(1);
    QCOMPARE(combo(w, "aspect")->currentText(), Texted(text::kWideScreen));
    combo(window_.get(), "aspect")->setCurrentIndex(0);
    QCOMPARE(combo(w, "aspect")->currentText(), Texted(text::kFullScreen));

    // "Change" picks the DVD folder the scenes go to, for both windows.
    const QString folder = home_.path() + "/Scenes";
    QVERIFY(QDir().mkpath(folder));
    QString asked;
    // Only Qt's own file dialog has the "fileNameEdit" field. The folder is typed there and accept
    // is queued so the handler returns first. Returning false leaves any other modal widget alone.
    WhenModal([&](QWidget* dialog) {
        auto* name = qobject_cast<QFileDialog*>(dialog) ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name) return false;
        asked = dialog->windowTitle();
        name->setText(folder);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    Click(w, "changeFolder");
    QCOMPARE(asked, QString("Please select a destination folder."));
    QCOMPARE(QString::fromStdString(app_->DvdFolder()), folder);
    QCOMPARE(w->findChild<QLineEdit*>("dvdFolder")->text(), folder);
    QCOMPARE(window_->findChild<QLineEdit*>("dvdFolder")->text(), folder);
    // The new folder holds no scene yet, so there is nothing to burn.
    QVERIFY(!w->findChild<QPushButton*>("createDvd")->isEnabled());

    w->findChild<QSpinBox*>("footageNumber")->setValue(1);
    w->findChild<QSpinBox*>("sceneLength")->setValue(3);
    QStringList boxes;
    QTimer answer;
    answer.setInterval(50);
    connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            if (box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
            else box->close();
        }
    });
    answer.start();
    Click(w, "capture");
    answer.stop();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
    QVERIFY(w->findChild<QPushButton*>("createDvd")->isEnabled());
    QCOMPARE(LsdvdTitles(folder), 1);
    const QString listing = Run("lsdvd", {"-v", folder});
    const QRegularExpressionMatch m =
        QRegularExpression(R"(Format: (\w+), Aspect ratio: ([\d/]+), Width: (\d+))").match(listing);
    QVERIFY2(m.hasMatch(), qPrintable(listing));
    // lsdvd reports PAL, 4:3 and a width of 352, the low resolution.
    QCOMPARE(m.capturedTexts().mid(1), (QStringList{"PAL", "4/3", "352"}));
    // lsdvd gives the height of the TV standard; the stream has the low one.
    const QString coded = Run("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "stream=width,height",
                                          "-of", "default=nw=1:nk=1", folder + "/VIDEO_TS/VTS_01_1.VOB"});
    // Low PAL is 352 by 288 in the coded stream.
    QCOMPARE(coded.simplified(), QString("352 288"));
    w->close();
    // Puts back the default choices and DVD folder for the test that follows.
    app_->SetChoices(DvdChoices{});
    app_->SetDvdFolder(dvd_.toStdString());
    window_->Retranslate();
}

void CamcorderWindowTest::exitStopsTheTapeAndEndsTheApplication() {
    CCamcorderWindow* w = Open(dv_);
    QVERIFY(w);
    CVcrTransport* tape = w->Transport();
    QVERIFY(tape);
    Click(w, "vcrPlay");
    QCOMPARE(tape->Mode(), ETransportMode::kPlay);
    // The application's loop as the program runs it; Exit ends it with 0.
    QEventLoop loop;
    QTimer::singleShot(0, w, [&] { Click(w, "exit"); });
    // If Exit never ends the loop, this timer ends it with 99 after 20 seconds, so the compare
    // fails instead of the test hanging.
    QTimer::singleShot(20000, &loop, [&] { loop.exit(99); });
    QCOMPARE(loop.exec(), 0);
    // Exit must stop a playing tape before the application ends.
    QCOMPARE(tape->Mode(), ETransportMode::kStop);
}

void CamcorderWindowTest::cleanupTestCase() {
    // The main window goes before the application it refers to.
    window_.reset();
    app_.reset();
}

// QTEST_MAIN creates the QApplication and runs the slots in their declared order.
QTEST_MAIN(CamcorderWindowTest)
#include "camcorder_window_test.moc"
