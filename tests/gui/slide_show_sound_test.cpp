// The slide-show window's sound against a real sound server started by the
// test: a narration recorded through the photo effects window from the null
// sink's monitor while a known tone plays into the sink, and a preview whose
// sound, recorded from the monitor, is matched against the pictures shown.

#include <QApplication>
#include <QAudioSource>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMediaDevices>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/gui/main_window.h"
#include "app/gui/row_list_view.h"
#include "app/gui/slide_preview.h"
#include "app/gui/slide_show_window.h"
#include "app/shell/lumi_app.h"
#include "core/ui_text.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/sound_server.h"

using namespace lumivale;
using namespace lumivale::gui;
using namespace lumivale::gui::test;

namespace {

constexpr int kRate = 48000;

// The first channel of a sound file as 48 kHz samples, read by ffmpeg.
std::vector<int16_t> ReadSound(const QString& path, const QString& scratch) {
    if (!Ffmpeg({"-i", path, "-ac", "1", "-ar", "48000", "-f", "s16le", scratch})) return {};
    QFile raw(scratch);
    if (!raw.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = raw.readAll();
    std::vector<int16_t> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Where the sound rises above `level` after at least `quietMs` below it, as
// sample indexes.
std::vector<size_t> Onsets(const std::vector<int16_t>& s, int level, int quietMs) {
    std::vector<size_t> found;
    size_t quiet = size_t(quietMs) * kRate / 1000;  // the start counts as quiet
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(int(s[i])) < level) {
            ++quiet;
            continue;
        }
        if (quiet >= size_t(quietMs) * kRate / 1000) found.push_back(i);
        quiet = 0;
    }
    return found;
}

// A tone's span (first to last sample above `level`) and its frequency from
// the zero crossings within it.
struct Tone {
    double seconds = 0;
    double hertz = 0;
};

Tone MeasureTone(const std::vector<int16_t>& s, int level) {
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(int(s[i])) >= level) {
            first = std::min(first, i);
            last = i;
        }
    if (first >= last) return {};
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    const double seconds = double(last - first) / kRate;
    return {seconds, crossings / 2.0 / seconds};
}

// Records a source into memory, noting for each block when it arrived, so
// that a sample's index maps to the test's clock.
class CMonitorRecording : public QObject {
public:
    CMonitorRecording(const QAudioDevice& device, const QElapsedTimer& clock) : clock_(clock) {
        QAudioFormat format;
        format.setSampleRate(kRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        source_ = std::make_unique<QAudioSource>(device, format);
        source_->setBufferSize(kRate / 50 * 2);  // 20 ms blocks
        input_ = source_->start();
        connect(input_, &QIODevice::readyRead, this, [this] {
            const QByteArray bytes = input_->readAll();
            if (bytes.isEmpty()) return;
            const size_t at = samples_.size();
            samples_.resize(at + size_t(bytes.size()) / 2);
            std::memcpy(samples_.data() + at, bytes.constData(), size_t(bytes.size()) / 2 * 2);
            // The last sample was recorded no later than now: the earliest
            // such bound over all blocks places sample 0 on the clock.
            const double start = double(clock_.nsecsElapsed()) / 1e6 - double(samples_.size()) * 1000.0 / kRate;
            startMs_ = std::min(startMs_, start);
        });
    }
    void Stop() { source_->stop(); }
    const std::vector<int16_t>& Samples() const { return samples_; }
    double MsOf(size_t sample) const { return startMs_ + double(sample) * 1000.0 / kRate; }

private:
    const QElapsedTimer& clock_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* input_ = nullptr;
    std::vector<int16_t> samples_;
    double startMs_ = 1e18;
};

// The sink's monitor, as the server offers it for recording.
QAudioDevice Monitor() {
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        if (d.id() == CSoundServer::kMicrophone) return d;
    return {};
}

}  // namespace

class SlideShowSoundTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aNarrationIsRecordedFromTheMicrophone();
    void thePreviewPlaysAtTheDiscSpeedWithItsSoundInStep();
    void thePreviewGoesOnWhenTheSoundServerGoesAway();  // last: it ends the server
    void cleanupTestCase();

private:
    CSlideShowWindow* OpenWindow();
    void Click(QWidget* window, const char* name) {
        QTest::mouseClick(window->findChild<QPushButton*>(name), Qt::LeftButton);
    }

    QTemporaryDir home_;
    std::unique_ptr<CLumiApp> app_;
    std::unique_ptr<CMainWindow> main_;
};

void SlideShowSoundTest::initTestCase() {
    QVERIFY(home_.isValid());
    UseOwnHome(home_.path());
    QVERIFY2(!Monitor().isNull(), "the test's sound server lists no monitor source");
    app_ = std::make_unique<CLumiApp>();
    QVERIFY(app_->Start());
    app_->SetDvdFolder((home_.path() + "/DVD").toStdString());
    main_ = std::make_unique<CMainWindow>(*app_);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

CSlideShowWindow* SlideShowSoundTest::OpenWindow() {
    QTest::mouseClick(main_->findChild<QPushButton*>("taskSlideShow"), Qt::LeftButton);
    CSlideShowWindow* found = nullptr;
    for (auto* w : main_->findChildren<CSlideShowWindow*>())
        if (w->isVisible()) found = w;
    return found;
}

void SlideShowSoundTest::aNarrationIsRecordedFromTheMicrophone() {
    const QString photo = home_.path() + "/harbour.jpg";
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", photo}));
    // 2.5 s of 1 kHz, played into the sink while the window records its monitor.
    const QString tone = home_.path() + "/tone.wav";
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*1000*t):s=48000:d=2.5", "-ac", "2", tone}));

    CSlideShowWindow* window = OpenWindow();
    QVERIFY(window);
    QCOMPARE(window->AddPhotos({photo}), 1);
    auto* list = window->findChild<CRowListView*>("photoList");
    list->topLevelItem(0)->setSelected(true);

    int loudest = 0;
    QString recordingTime, narrationShown;
    bool inputListed = false, playStoppable = false;
    WhenModal([&](QWidget* w) {
        if (w->objectName() != "photoEffectsDialog") return false;
        auto* microphone = w->findChild<QComboBox*>("microphone");
        const int monitor = microphone->findData(QByteArray(CSoundServer::kMicrophone));
        inputListed = monitor >= 0;
        microphone->setCurrentIndex(monitor);
        // A slide shorter than what will be said.
        w->findChild<QSpinBox*>("showTime")->setValue(1);
        auto* record = w->findChild<QPushButton*>("recordNarration");
        auto* level = w->findChild<QProgressBar*>("recordLevel");
        connect(level, &QProgressBar::valueChanged, [&](int v) { loudest = std::max(loudest, v); });
        QTest::mouseClick(record, Qt::LeftButton);
        QTest::qWait(300);
        // The window goes on while the tone plays: the meter and the time move.
        QProcess play;
        play.start("paplay", {tone});
        for (int waited = 0; play.state() != QProcess::NotRunning && waited < 10000; waited += 20) QTest::qWait(20);
        QTest::qWait(300);
        recordingTime = w->findChild<QLabel*>("recordedTime")->text();
        QTest::mouseClick(record, Qt::LeftButton);
        narrationShown = w->findChild<QLabel*>("narration")->text();
        // Played back: the button offers to stop it while it plays.
        auto* playButton = w->findChild<QPushButton*>("playNarration");
        QTest::mouseClick(playButton, Qt::LeftButton);
        playStoppable = playButton->text() == QString::fromStdString(GetText(text::kNarrationStop));
        QTest::mouseClick(playButton, Qt::LeftButton);
        w->findChild<QPushButton*>("ok")->click();
        return true;
    });
    Click(window, "photoSetting");
    QVERIFY(inputListed);
    QVERIFY2(loudest > 30, qPrintable(QString::number(loudest)));
    QVERIFY2(recordingTime.startsWith("Recording 0:0"), qPrintable(recordingTime));
    QVERIFY2(narrationShown.startsWith("harbour.wav"), qPrintable(narrationShown));
    QVERIFY(playStoppable);

    // The row holds the WAV beside the photo, and the slide lasts as long as
    // it (the monitor is silent, not empty, only while something plays).
    const QString wav = home_.path() + "/harbour.wav";
    const CSlideShowList& show = window->List();
    QCOMPARE(QString::fromStdString(show.PhotoText(0, kColNarration)), wav);
    QVERIFY2(show.ShowSeconds(0) >= 2, qPrintable(QString::number(show.ShowSeconds(0)) + " s, " + narrationShown));
    QCOMPARE(list->topLevelItem(0)->text(kColNarration), QString("harbour.wav"));

    // The file holds the tone: its length and pitch.
    const std::vector<int16_t> samples = ReadSound(wav, home_.path() + "/narration.raw");
    QVERIFY(!samples.empty());
    const Tone heard = MeasureTone(samples, 3000);
    QVERIFY2(std::abs(heard.seconds - 2.5) < 0.1, qPrintable(QString::number(heard.seconds)));
    QVERIFY2(std::abs(heard.hertz - 1000.0) < 10.0, qPrintable(QString::number(heard.hertz)));
    AnswerBox(QMessageBox::Discard);  // the show was never saved
    window->close();
}

void SlideShowSoundTest::thePreviewPlaysAtTheDiscSpeedWithItsSoundInStep() {
    // Two seconds of black, then two of white; the music beeps as the show
    // starts and again at the cut (frame 60, 2.002 s at 29.97 a second).
    const QString black = home_.path() + "/black.png", white = home_.path() + "/white.png";
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "color=c=black:size=320x240", "-frames:v", "1", black}));
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "color=c=white:size=320x240", "-frames:v", "1", white}));
    const QString music = home_.path() + "/beeps.wav";
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i",
                    "aevalsrc=if(lt(t\\,0.2)+between(t\\,2.002\\,2.3)\\,0.5*sin(2*PI*1000*t)\\,0):s=48000:d=4.5",
                    "-ac", "2", music}));

    CSlideShowWindow* window = OpenWindow();
    QVERIFY(window);
    QCOMPARE(window->AddPhotos({black, white}), 2);
    auto* list = window->findChild<CRowListView*>("photoList");
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    WhenModal([](QWidget* w) {
        if (w->objectName() != "photoEffectsDialog") return false;
        w->findChild<QSpinBox*>("showTime")->setValue(2);
        w->findChild<QSpinBox*>("transitionTime")->setValue(0);
        w->findChild<QComboBox*>("panZoom")->setCurrentText("None");
        w->findChild<QComboBox*>("transition")->setCurrentText("None");
        w->findChild<QCheckBox*>("applyToAll")->setChecked(true);
        w->findChild<QPushButton*>("ok")->click();
        return true;
    });
    Click(window, "photoSetting");
    AnswerFileDialog(music);
    Click(window, "addMusic");
    QCOMPARE(window->List().MusicCount(), size_t(1));

    QElapsedTimer clock;
    clock.start();
    struct Shown {
        int number;
        double ms;
        int grey;
    };
    std::vector<Shown> shown;
    connect(&window->Preview(), &CSlidePreview::Picture, this, [&](const QImage& picture, int number) {
        shown.push_back({number, double(clock.nsecsElapsed()) / 1e6, qGray(picture.pixel(picture.width() / 2, picture.height() / 2))});
    });
    CMonitorRecording recording(Monitor(), clock);
    QTest::qWait(300);
    Click(window, "preview");
    QCOMPARE(window->findChild<QPushButton*>("preview")->text(), QString::fromStdString(GetText(text::kStopPlaying)));
    QTRY_VERIFY_WITH_TIMEOUT(!window->Preview().IsRunning(), 15000);
    QTest::qWait(300);
    recording.Stop();
    QCOMPARE(window->findChild<QPushButton*>("preview")->text(), QString::fromStdString(GetText(text::kPreview)));

    // Every picture up to the last (4 s of slides and 5 black ones) came.
    QVERIFY(!shown.empty());
    QCOMPARE(shown.back().number, 2 * 60 + 5 - 1);
    QVERIFY2(window->Preview().Skipped() < 10, qPrintable(QString::number(window->Preview().Skipped())));
    // The cut: the first white picture, at its number's time in the show.
    double whiteMs = -1, cutMs = 0;
    for (const Shown& s : shown)
        if (whiteMs < 0 && s.grey > 128) {
            whiteMs = s.ms;
            cutMs = s.number * 1000.0 / 29.97;
        }
    QVERIFY(whiteMs > 0);
    QVERIFY2(std::abs(cutMs - 2002.0) < 50.0, qPrintable(QString::number(cutMs)));

    const std::vector<size_t> beeps = Onsets(recording.Samples(), 4000, 500);
    QCOMPARE(beeps.size(), size_t(2));
    const double firstBeepMs = recording.MsOf(beeps[0]), cutBeepMs = recording.MsOf(beeps[1]);
    const QString times = QString("first beep %1 ms, cut beep %2 ms, white shown %3 ms, first picture %4 ms")
                              .arg(firstBeepMs).arg(cutBeepMs).arg(whiteMs).arg(shown.front().ms);
    qInfo("%s", qPrintable(times));
    // In step: the cut is seen when the sound of its moment (the beep, 2.002 s
    // into the music) is heard.
    QVERIFY2(std::abs(whiteMs - (cutBeepMs + cutMs - 2002.0)) < 100.0, qPrintable(times));
    // At the disc's speed: the cut comes its time after the show's sound starts.
    QVERIFY2(std::abs((whiteMs - firstBeepMs) - cutMs) < 100.0, qPrintable(times));

    // The music's own Play: a steady tone is heard, and Stop silences it.
    AnswerFileDialog(home_.path() + "/tone.wav");
    Click(window, "addMusic");
    auto* musicList = window->findChild<QTreeWidget*>("musicList");
    QCOMPARE(musicList->topLevelItemCount(), 2);
    musicList->topLevelItem(1)->setSelected(true);
    CMonitorRecording played(Monitor(), clock);
    Click(window, "playMusic");
    QTRY_VERIFY_WITH_TIMEOUT(Onsets(played.Samples(), 4000, 100).size() >= 1, 5000);
    Click(window, "playMusic");
    QCOMPARE(window->findChild<QPushButton*>("playMusic")->text(), QString::fromStdString(GetText(text::kPlay)));
    QTest::qWait(300);
    const size_t stoppedAt = played.Samples().size();
    QTest::qWait(500);
    const std::vector<int16_t> after(played.Samples().begin() + std::ptrdiff_t(stoppedAt), played.Samples().end());
    QCOMPARE(MeasureTone(after, 1000).seconds, 0.0);
    played.Stop();

    // Closing the window ends a preview that plays: its sound stops.
    CMonitorRecording closing(Monitor(), clock);
    Click(window, "preview");
    QTRY_VERIFY_WITH_TIMEOUT(closing.Samples().size() > size_t(kRate) / 2, 5000);
    AnswerBox(QMessageBox::Discard);  // the show was never saved
    window->close();
    QTest::qWait(300);
    const size_t closedAt = closing.Samples().size();
    QTest::qWait(2500);  // past the beep at the cut
    const std::vector<int16_t> afterClose(closing.Samples().begin() + std::ptrdiff_t(closedAt), closing.Samples().end());
    QCOMPARE(MeasureTone(afterClose, 1000).seconds, 0.0);
    closing.Stop();
}

void SlideShowSoundTest::thePreviewGoesOnWhenTheSoundServerGoesAway() {
    CSlideShowWindow* window = OpenWindow();
    QVERIFY(window);
    QCOMPARE(window->AddPhotos({home_.path() + "/black.png", home_.path() + "/white.png"}), 2);
    WhenModal([](QWidget* w) {
        if (w->objectName() != "photoEffectsDialog") return false;
        w->findChild<QSpinBox*>("showTime")->setValue(2);
        w->findChild<QSpinBox*>("transitionTime")->setValue(0);
        w->findChild<QCheckBox*>("applyToAll")->setChecked(true);
        w->findChild<QPushButton*>("ok")->click();
        return true;
    });
    Click(window, "photoSetting");
    AnswerFileDialog(home_.path() + "/beeps.wav");
    Click(window, "addMusic");
    int last = -1;
    connect(&window->Preview(), &CSlidePreview::Picture, this, [&](const QImage&, int number) { last = number; });
    Click(window, "preview");
    QTRY_VERIFY_WITH_TIMEOUT(last > 30, 5000);
    QVERIFY(window->Preview().HasSound());
    QVERIFY(std::system("pulseaudio --kill") == 0);
    // The pictures go on to the end by the clock.
    QTRY_VERIFY_WITH_TIMEOUT(!window->Preview().IsRunning(), 10000);
    QCOMPARE(last, 2 * 60 + 5 - 1);
    QVERIFY(!window->Preview().HasSound());
    AnswerBox(QMessageBox::Discard);  // the show was never saved
    window->close();
}

void SlideShowSoundTest::cleanupTestCase() {
    main_.reset();
    app_.reset();
}

int main(int argc, char** argv) {
    QTemporaryDir runtime;
    CSoundServer server(runtime.path());
    if (!runtime.isValid() || !server.Start()) {
        std::fprintf(stderr, "the test's PulseAudio server did not start (is pulseaudio installed?)\n");
        return 1;
    }
    QApplication application(argc, argv);
    SlideShowSoundTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    server.Stop();
    return failed;
}

#include "slide_show_sound_test.moc"
