// The desktop program's windows driven as a user drives them: real buttons
// pressed, real message boxes and file dialogs answered, and what they make
// read back by tools we did not write (lsdvd, isoinfo).

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <memory>

#include "app/gui/advanced_settings_dialog.h"
#include "app/gui/burn_window.h"
#include "app/gui/dvd_settings_panel.h"
#include "app/gui/gui_build_user.h"
#include "tests/gui/gui_test_util.h"
#include "app/gui/main_window.h"
#include "app/gui/video_task_window.h"
#include "app/shell/lumi_app.h"
#include "core/profile_text.h"
#include "core/ui_text.h"

using namespace lumivale;
using namespace lumivale::gui;
using namespace lumivale::gui::test;


class GuiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void videoTaskMakesADvdThatLsdvdReads();
    void cancelStopsTheBuildAtOnce();
    void cancelOfAReplaceKeepsTheEarlierDvd();
    void sourcesMovedInTheListAreTitlesInTheirNewOrder();
    void aListTooLongForGoodPicturesIsWarnedAbout();
    void imageWindowWritesAnIsoThatIsoinfoReads();
    void burnWindowRecordsTwoCopiesOnTheSimulatedRecorder();
    void advancedSettingsAreKeptInTheSettingsFile();
    void advancedSettingsShowTheSystemsTexts();
    void aFileThatCannotBeWrittenIsAWarning();
    void aSecondLanguageSwitchesEveryTextOfTheMainWindow();
    void cleanupTestCase();

private:
    QTemporaryDir home_;
    QString media_;
    QString dvd_;
    std::unique_ptr<CLumiApp> app_;
    std::unique_ptr<CMainWindow> window_;
};

void GuiTest::initTestCase() {
    QVERIFY(home_.isValid());
    UseOwnHome(home_.path());
    media_ = home_.path() + "/media";
    QDir().mkpath(media_ + "/dropped/inner");
    // One file in a dropped folder (in a folder within it), one added through
    // "Add Media" with a subtitle file beside it, one long enough to cancel.
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=352x240:rate=30000/1001:d=3", "-f", "lavfi", "-i",
                    "sine=f=440:d=3", "-c:v", "mpeg2video", "-c:a", "mp2", media_ + "/dropped/inner/first.mpg"}));
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:d=3", "-f", "lavfi", "-i",
                    "sine=f=660:d=3", "-c:v", "mpeg4", "-c:a", "aac", media_ + "/second.mp4"}));
    QFile srt(media_ + "/second.srt");
    QVERIFY(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,500 --> 00:00:02,000\nHello\n\n");
    srt.close();
    // MPEG-4, so that the build codes every picture: a DVD-ready MPEG-2 source
    // goes through in a second or two, and a Cancel at 1.5 s would race its end.
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:d=60", "-c:v", "mpeg4",
                    "-q:v", "4", media_ + "/long.mp4"}));

    app_ = std::make_unique<CLumiApp>();
    QVERIFY(app_->Start());
    dvd_ = home_.path() + "/DVD";
    app_->SetDvdFolder(dvd_.toStdString());
    QVERIFY(app_->CreateDvdFolder());
    window_ = std::make_unique<CMainWindow>(*app_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void GuiTest::videoTaskMakesADvdThatLsdvdReads() {
    QTest::mouseClick(window_->findChild<QPushButton*>("taskVideo"), Qt::LeftButton);
    auto* task = TopLevel<CVideoTaskWindow>("videoTaskWindow");
    QVERIFY(task);

    // A folder dropped from the file manager is searched for media.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(media_ + "/dropped")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(task, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(task, &drop);
    auto* list = task->findChild<QTreeWidget*>("mediaList");
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY(list->topLevelItem(0)->text(0).endsWith("first.mpg"));

    // "Add Media": the file dialog, then the offer of the subtitle file beside it.
    QString offer, offerCaption;
    AnswerFileDialog(media_ + "/second.mp4");
    AnswerBox(QMessageBox::Yes, &offer, &offerCaption);
    QTest::mouseClick(task->findChild<QPushButton*>("addMedia"), Qt::LeftButton);
    QTRY_COMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(offer, QString::fromStdString(GetText(text::kSubtitleFound)));
    QCOMPARE(offerCaption, QString("Lumivale 4.50"));
    QCOMPARE(task->findChild<QListWidget*>("subtitleList")->count(), 1);
    const QStringList columns = {list->topLevelItem(1)->text(1), list->topLevelItem(1)->text(2),
                                 list->topLevelItem(1)->text(3), list->topLevelItem(1)->text(4),
                                 list->topLevelItem(1)->text(5)};
    // The sound column says what the disc gets: AAC is coded as MPEG audio
    // (the default) or as LPCM.
    QCOMPARE(columns, (QStringList{"00:00:03", "MPEG Audio", "00:00:00", "00:00:03", "320x240"}));
    DvdChoices lpcm = app_->Choices();
    lpcm.audio = "lpcm";
    app_->SetChoices(lpcm);
    window_->findChild<CDvdSettingsPanel*>()->ShowChoices();
    QCOMPARE(list->topLevelItem(1)->text(2), QString("PCM"));
    lpcm.audio = "mp2";
    app_->SetChoices(lpcm);
    window_->findChild<CDvdSettingsPanel*>()->ShowChoices();
    QCOMPARE(list->topLevelItem(1)->text(2), QString("MPEG Audio"));
    QVERIFY(task->findChild<QLabel*>("totalTime")->text().contains("00:00:06"));

    // "Set Source Range" on the second source: the window shows the frame at
    // the time being set, and the row and the total follow its answer.
    list->setCurrentItem(list->topLevelItem(1));
    bool pictureShown = false;
    WhenModal([&](QWidget* w) {
        if (w->objectName() != "sourceRangeDialog") return false;
        auto* picture = w->findChild<QLabel*>("framePicture");
        if (!picture || picture->pixmap().isNull()) return false;  // wait for the frame
        pictureShown = true;
        w->findChild<QTimeEdit*>("startTime")->setTime(QTime(0, 0, 1));
        QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        return true;
    });
    QTest::mouseClick(task->findChild<QPushButton*>("setRange"), Qt::LeftButton);
    QVERIFY(pictureShown);
    QCOMPARE(list->topLevelItem(1)->text(3), QString("00:00:01"));
    QVERIFY(task->findChild<QLabel*>("totalTime")->text().contains("00:00:05"));

    // Create DVD; the event loop keeps running all along (a 50 ms timer is
    // never more than 250 ms late), and the end asks whether to burn now.
    QElapsedTimer clock;
    qint64 last = 0, worstGap = 0;
    QTimer tick;
    tick.setInterval(50);
    connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - last);
        last = now;
    });
    QString ready;
    AnswerBox(QMessageBox::No, &ready);
    clock.start();
    tick.start();
    QTest::mouseClick(task->findChild<QPushButton*>("createDvd"), Qt::LeftButton);
    tick.stop();
    QCOMPARE(ready, QString::fromStdString(GetText(text::kReadyToBurn)).remove('\r'));
    qInfo("event loop: at most %lld ms between 50 ms ticks during the build", worstGap);
    QVERIFY2(worstGap <= 300, qPrintable(QString("the event loop stalled for %1 ms").arg(worstGap)));
    QCOMPARE(LsdvdTitles(dvd_), 2);
    task->close();
}

void GuiTest::cancelStopsTheBuildAtOnce() {
    const QString other = home_.path() + "/Cancelled";
    app_->SetDvdFolder(other.toStdString());
    QVERIFY(app_->CreateDvdFolder());
    QTest::mouseClick(window_->findChild<QPushButton*>("taskVideo"), Qt::LeftButton);
    auto* task = TopLevel<CVideoTaskWindow>("videoTaskWindow");
    QVERIFY(task->AddSource(media_ + "/long.mp4"));
    // Cancel once the progress window shows pictures coded (its bar moved,
    // most of the minute still to come: a fixed wait raced the end of a
    // build that got faster); any message the build ends with is answered.
    QElapsedTimer clock;
    qint64 cancelledAt = -1;
    WhenModal([&](QWidget* w) {
        auto* bar = w->findChild<QProgressBar*>();
        if (w->objectName() != "progressDialog" || !bar || bar->value() <= bar->minimum()) return false;
        cancelledAt = clock.elapsed();
        QTest::mouseClick(w->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        return true;
    });
    clock.start();
    QTimer::singleShot(0, [] {});
    AnswerBox(QMessageBox::Ok);  // the build's own "not finished" message, if it shows one
    // Should the build end before the Cancel, its burn question is answered
    // so that the test fails below instead of waiting (and only in this test).
    auto watching = std::make_shared<bool>(true);
    WhenModal([watching](QWidget* w) {
        if (!*watching) return true;
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->button(QMessageBox::No)) return false;
        box->button(QMessageBox::No)->click();
        return true;
    });
    QTest::mouseClick(task->findChild<QPushButton*>("createDvd"), Qt::LeftButton);
    *watching = false;
    QVERIFY(cancelledAt > 0);
    QVERIFY2(clock.elapsed() - cancelledAt < 5000, "the build went on long after Cancel");
    QVERIFY(!QFile::exists(other + "/VIDEO_TS/VIDEO_TS.IFO"));
    QVERIFY(task->isEnabled());
    // A modal box the build did not show is not left waiting for an answer.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
    task->close();
    app_->SetDvdFolder(dvd_.toStdString());
}

// "Replace? Yes", then Cancel: the DVD made by the first test is there byte
// for byte, still playing, and the user is told so.
void GuiTest::cancelOfAReplaceKeepsTheEarlierDvd() {
    auto snapshot = [](const QString& folder) {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) files[path] = f.readAll();
        }
        return files;
    };
    const auto before = snapshot(dvd_);
    QVERIFY(before.contains(dvd_ + "/VIDEO_TS/VTS_01_1.VOB"));
    QTest::mouseClick(window_->findChild<QPushButton*>("taskVideo"), Qt::LeftButton);
    auto* task = TopLevel<CVideoTaskWindow>("videoTaskWindow");
    QVERIFY(task->AddSource(media_ + "/long.mp4"));
    QString replace;
    AnswerBox(QMessageBox::Yes, &replace);
    QElapsedTimer clock;
    clock.start();
    WhenModal([&](QWidget* w) {
        auto* bar = w->findChild<QProgressBar*>();
        if (w->objectName() != "progressDialog" || !bar || bar->value() <= bar->minimum()) return false;
        QTest::mouseClick(w->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        return true;
    });
    // Every message the cancelled build ends with is answered and kept.
    auto said = std::make_shared<QStringList>();
    auto watching = std::make_shared<bool>(true);
    WhenModal([said, watching](QWidget* w) {
        if (!*watching) return true;
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || box->text().contains("Do you want to replace it?")) return false;
        said->append(box->text());
        if (box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
        else if (box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
        return false;
    });
    QTest::mouseClick(task->findChild<QPushButton*>("createDvd"), Qt::LeftButton);
    QTest::qWait(500);
    *watching = false;
    QVERIFY(replace.contains("Do you want to replace it?"));
    QVERIFY2(said->join("\n").contains("is unchanged"), qPrintable(said->join("\n")));
    const auto after = snapshot(dvd_);
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after == before);
    QCOMPARE(LsdvdTitles(dvd_), 2);
    task->close();
}

// Sources of 1, 2 and 3 seconds, the 2-second one with its subtitle file,
// reordered with Move Up, Move Down and a drag: the disc's titles follow the
// list, and the subtitle stays with its source.
void GuiTest::sourcesMovedInTheListAreTitlesInTheirNewOrder() {
    const QString folder = home_.path() + "/order";
    QVERIFY(QDir().mkpath(folder));
    for (int seconds : {1, 2, 3}) {
        const QString d = QString::number(seconds);
        QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=352x240:rate=30000/1001:d=" + d, "-f", "lavfi", "-i",
                        "sine=f=440:d=" + d, "-c:v", "mpeg2video", "-c:a", "mp2", folder + "/s" + d + ".mpg"}));
    }
    QFile srt(folder + "/s2.srt");
    QVERIFY(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,200 --> 00:00:01,500\nTwo\n\n");
    srt.close();
    const QString dvd = home_.path() + "/Ordered";
    app_->SetDvdFolder(dvd.toStdString());
    QVERIFY(app_->CreateDvdFolder());

    QTest::mouseClick(window_->findChild<QPushButton*>("taskVideo"), Qt::LeftButton);
    auto* task = TopLevel<CVideoTaskWindow>("videoTaskWindow");
    QVERIFY(task);
    QVERIFY(task->AddSource(folder + "/s1.mpg"));
    AnswerBox(QMessageBox::Yes);
    QVERIFY(task->AddSource(folder + "/s2.mpg"));
    QVERIFY(task->AddSource(folder + "/s3.mpg"));
    auto* list = task->findChild<QTreeWidget*>("mediaList");
    auto order = [&] {
        QStringList names;
        for (const JobEntry& e : task->Job().Entries())
            names << QFileInfo(QString::fromStdString(e.path)).baseName() + (e.subtitle.empty() ? "" : "+srt");
        return names.join(' ');
    };
    auto select = [&](std::initializer_list<int> rows) {
        list->clearSelection();
        for (int r : rows) list->topLevelItem(r)->setSelected(true);
    };
    auto click = [&](const char* name) { QTest::mouseClick(task->findChild<QPushButton*>(name), Qt::LeftButton); };
    QCOMPARE(order(), QString("s1 s2+srt s3"));

    const struct {
        std::initializer_list<int> rows;
        const char* button;
        const char* after;
    } moves[] = {
        {{2}, "moveUp", "s1 s3 s2+srt"},
        {{1}, "moveUp", "s3 s1 s2+srt"},      // the selection moved with its row
        {{0}, "moveUp", "s3 s1 s2+srt"},      // the first row stays first
        {{0, 1}, "moveDown", "s2+srt s3 s1"},  // two rows at once
        {{2}, "moveDown", "s2+srt s3 s1"},    // the last row stays last
    };
    for (const auto& m : moves) {
        select(m.rows);
        click(m.button);
        QCOMPARE(order(), QString(m.after));
        // The moved rows stay selected.
        QCOMPARE(list->selectedItems().size(), int(m.rows.size()));
    }
    // The list shows the order, the subtitle list names its source.
    QVERIFY(list->topLevelItem(0)->text(0).endsWith("s2.mpg"));
    QVERIFY(task->findChild<QListWidget*>("subtitleList")->item(0)->text().endsWith("(s2.mpg)"));

    // s1 dragged to the top.
    select({2});
    QMimeData rows;
    rows.setData("application/x-qabstractitemmodeldatalist", QByteArray());
    const QPoint top = list->visualItemRect(list->topLevelItem(0)).topLeft() + QPoint(4, 2);
    QDragEnterEvent enter(top, Qt::MoveAction, &rows, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(top), Qt::MoveAction, &rows, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    QCOMPARE(order(), QString("s1 s2+srt s3"));
    // And back to the end: 2, 3, 1 seconds.
    select({0});
    const QPoint end = list->visualItemRect(list->topLevelItem(2)).bottomLeft() + QPoint(4, -2);
    QDragEnterEvent enter2(end, Qt::MoveAction, &rows, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter2);
    QDropEvent drop2(QPointF(end), Qt::MoveAction, &rows, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop2);
    QCOMPARE(order(), QString("s2+srt s3 s1"));

    AnswerBox(QMessageBox::No);
    click("createDvd");
    QCOMPARE(LsdvdTitles(dvd), 3);
    // lsdvd's titles: lengths 2, 3, 1 s, the subtitle with the first only.
    const QString lsdvd = Run("lsdvd", {dvd});
    const QRegularExpression title(R"(Title: (\d+), Length: 00:00:(\d\d\.\d+) .*Subpictures: (\d+))");
    QStringList titles;
    for (auto it = title.globalMatch(lsdvd); it.hasNext();) {
        const auto m = it.next();
        titles << QString("%1s/%2").arg(qRound(m.captured(2).toDouble())).arg(m.captured(3).toInt());
    }
    QCOMPARE(titles.join(' '), QString("2s/1 3s/0 1s/0"));
    task->close();
    app_->SetDvdFolder(dvd_.toStdString());
}

// Nine hours of sources leave the video 1 Mbit/s: the window says so at
// once, and Create DVD asks before building. Half of it would do at half
// resolution; the Delete key takes a source out.
void GuiTest::aListTooLongForGoodPicturesIsWarnedAbout() {
    // Four and a half hours each: one tiny grey picture a second.
    const QString first = media_ + "/hours1.mp4", second = media_ + "/hours2.mp4";
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=64x48:rate=1:d=16200", "-c:v", "mpeg4", first}));
    QVERIFY(QFile::copy(first, second));
    const QString dvd = home_.path() + "/Warned";
    app_->SetDvdFolder(dvd.toStdString());
    QVERIFY(app_->CreateDvdFolder());
    QTest::mouseClick(window_->findChild<QPushButton*>("taskVideo"), Qt::LeftButton);
    auto* task = TopLevel<CVideoTaskWindow>("videoTaskWindow");
    QVERIFY(task->AddSource(first));
    auto* warning = task->findChild<QLabel*>("rateWarning");
    auto* fill = task->findChild<QLabel*>("discFill");
    auto rate = [&] {
        const auto m = QRegularExpression(R"(video at ([0-9.]+) Mbit/s)").match(fill->text());
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    auto warned = [&](int id) {
        return warning->isVisible() && warning->text() == QString::fromStdString(FormatText(id, rate()));
    };
    QVERIFY2(rate() >= 1.2 && rate() < 2.5, qPrintable(fill->text()));
    QVERIFY2(warned(text::kLowBitRateHalf), qPrintable(warning->text()));
    QVERIFY(task->AddSource(second));
    QVERIFY2(rate() >= 0.3 && rate() < 1.2, qPrintable(fill->text()));
    QVERIFY2(warned(text::kLowBitRate), qPrintable(warning->text()));

    // Create DVD: the question comes first; No goes back, nothing written.
    QString asked;
    AnswerBox(QMessageBox::No, &asked);
    QTest::mouseClick(task->findChild<QPushButton*>("createDvd"), Qt::LeftButton);
    QVERIFY2(asked.startsWith(warning->text() + "\n\n"), qPrintable(asked));
    QCOMPARE(QDir(dvd + "/VIDEO_TS").entryList(QDir::Files), QStringList());

    // Delete on the list removes the selected source.
    auto* list = task->findChild<QTreeWidget*>("mediaList");
    list->clearSelection();
    list->topLevelItem(1)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY(warned(text::kLowBitRateHalf));
    // The medium resolution, chosen in the main window, looks fair at this rate.
    auto* resolution = window_->findChild<QComboBox*>("resolution");
    resolution->setCurrentIndex(1);
    QVERIFY(!warning->isVisible());
    resolution->setCurrentIndex(0);
    QVERIFY(warned(text::kLowBitRateHalf));

    // Yes builds anyway: the build starts (and is cancelled here).
    AnswerBox(QMessageBox::Yes, &asked);
    bool building = false;
    WhenModal([&](QWidget* w) {
        if (w->objectName() != "progressDialog") return false;
        building = true;
        QTest::mouseClick(w->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        return true;
    });
    auto watching = std::make_shared<bool>(true);
    WhenModal([watching](QWidget* w) {
        if (!*watching) return true;
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && !box->text().contains(QString::fromStdString(GetText(text::kLowBitRateHalf)).left(20))) {
            if (box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
            else if (box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
        }
        return false;
    });
    QTest::mouseClick(task->findChild<QPushButton*>("createDvd"), Qt::LeftButton);
    *watching = false;
    QVERIFY(building);
    task->close();
    app_->SetDvdFolder(dvd_.toStdString());
}

void GuiTest::imageWindowWritesAnIsoThatIsoinfoReads() {
    QAction* iso = nullptr;
    for (QAction* a : window_->menuBar()->actions().front()->menu()->actions())
        if (a->text() == QString::fromStdString(GetText(text::kCreateIsoImage))) iso = a;
    QVERIFY(iso);
    iso->trigger();
    auto* w = TopLevel<QWidget>("imageWindow");
    QVERIFY(w);
    // The DVD video folder holds a DVD: ready at once, no picking needed.
    QCOMPARE(w->findChild<QLineEdit*>("imageFolder")->text(), dvd_ + "/VIDEO_TS");
    QVERIFY(w->findChild<QPushButton*>("createImage")->isEnabled());
    AnswerFileDialog(dvd_);
    QTest::mouseClick(w->findChild<QPushButton*>("browse"), Qt::LeftButton);
    QTRY_VERIFY(w->findChild<QPushButton*>("createImage")->isEnabled());
    QVERIFY(w->findChild<QLabel*>("imageSize")->text().startsWith("Data size is"));
    const QString image = home_.path() + "/disc.iso";
    QString done;
    AnswerFileDialog(image);
    AnswerBox(QMessageBox::Ok, &done);
    QTest::mouseClick(w->findChild<QPushButton*>("createImage"), Qt::LeftButton);
    QTRY_COMPARE(done, QString::fromStdString(GetText(text::kIsoDone)));
    const QString info = Run("isoinfo", {"-d", "-i", image});
    QVERIFY2(info.contains("Volume id:") && info.contains("Volume size is:"), qPrintable(info));
    QVERIFY(Run("isoinfo", {"-l", "-i", image}).contains("VIDEO_TS.IFO"));
    // A label typed after the folder was picked is the image's UDF label.
    w->findChild<QLineEdit*>("imageLabel")->setText("HOLIDAY");
    const QString labelled = home_.path() + "/labelled.iso";
    AnswerFileDialog(labelled);
    AnswerBox(QMessageBox::Ok);
    QTest::mouseClick(w->findChild<QPushButton*>("createImage"), Qt::LeftButton);
    const QString udf = Run("udfinfo", {labelled});
    QVERIFY2(udf.contains("label=HOLIDAY"), qPrintable(udf));
    w->close();
}

void GuiTest::burnWindowRecordsTwoCopiesOnTheSimulatedRecorder() {
    const QString disc = home_.path() + "/recorded.img";
    qputenv(kSimulatedRecordersVariable, ("simulate:dvd-r:" + disc).toUtf8());
    // The fourth task: a DVD folder's VIDEO_TS.IFO opens the burn window on it.
    AnswerFileDialog(dvd_ + "/VIDEO_TS/VIDEO_TS.IFO");
    QTest::mouseClick(window_->findChild<QPushButton*>("taskBurn"), Qt::LeftButton);
    CBurnWindow* burn = nullptr;
    QTRY_VERIFY((burn = TopLevel<CBurnWindow>("burnWindow")) != nullptr);
    auto* recorders = burn->findChild<QComboBox*>("recorder");
    recorders->setCurrentIndex(recorders->count() - 1);
    QCOMPARE(recorders->currentText(), "simulate:dvd-r:" + disc);
    QVERIFY(burn->findChild<QLabel*>("dataSize")->text().contains("% of a 4.7G DVD Disc"));
    // The folder is checked as a DVD while the window is open.
    auto* check = burn->findChild<QLabel*>("dvdCheck");
    QTRY_COMPARE_WITH_TIMEOUT(check->text(), QString::fromStdString(GetText(text::kDvdCheckedClean)), 30000);
    burn->findChild<QSpinBox*>("copies")->setValue(2);
    burn->findChild<QCheckBox*>("readBack")->setChecked(true);
    // Every box of the burn ("Please insert another blank disc.", "Done!") is
    // answered until the burn has finished.
    QStringList boxes;
    bool finished = false;
    connect(burn, &CBurnWindow::BurnFinished, [&] { finished = true; });
    QTimer answer;
    answer.setInterval(50);
    connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            if (box->button(QMessageBox::Ok))
                box->button(QMessageBox::Ok)->click();
            else
                box->close();
        }
    });
    answer.start();
    QTest::mouseClick(burn->findChild<QPushButton*>("burn"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
    answer.stop();
    QCOMPARE(burn->Recorded(), 2);
    QVERIFY2(boxes.contains(QString::fromStdString(GetText(text::kInsertAnotherDisc))), qPrintable(boxes.join("|")));
    // Each disc was read back before it came out.
    QCOMPARE(boxes.count(QString::fromStdString(GetText(text::kDiscVerified))), 2);
    // The recorded disc is the folder's image: isoinfo lists its files.
    const QString listing = Run("isoinfo", {"-l", "-i", disc});
    QVERIFY2(listing.contains("VIDEO_TS.IFO"), qPrintable(listing));
    burn->close();
}

void GuiTest::advancedSettingsAreKeptInTheSettingsFile() {
    // The chapter-menu choice waits for the title menu.
    bool chaptersOffAlone = false;
    bool chaptersOnWithMenu = false;
    WhenModal([&](QWidget* w) {
        if (w->objectName() != "advancedSettingsDialog") return false;
        w->findChild<QSpinBox*>("startTitle")->setValue(3);
        w->findChild<QCheckBox*>("compressAudio")->setChecked(false);
        auto* chapters = w->findChild<QCheckBox*>("chapterMenus");
        chaptersOffAlone = !chapters->isEnabled();
        // On the box itself: a check box takes clicks on its box and label only.
        const QPoint box(8, chapters->height() / 2);
        QTest::mouseClick(w->findChild<QCheckBox*>("makeMenu"), Qt::LeftButton, {}, box);
        chaptersOnWithMenu = chapters->isEnabled();
        QTest::mouseClick(chapters, Qt::LeftButton, {}, box);
        QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        return true;
    });
    QTest::mouseClick(window_->findChild<QPushButton*>("advanced"), Qt::LeftButton);
    QVERIFY(chaptersOffAlone);
    QVERIFY(chaptersOnWithMenu);
    auto* tv = window_->findChild<QComboBox*>("tvStandard");
    tv->setCurrentIndex(1);  // PAL
    CLumiApp again;
    QVERIFY(again.Start());
    QCOMPARE(again.Choices().startTitle, 3);
    QCOMPARE(QString::fromStdString(again.Choices().audio), "lpcm");
    QCOMPARE(QString::fromStdString(again.Choices().tv), "pal");
    QVERIFY(again.Choices().menu);
    QVERIFY(again.Choices().chapterMenus);
    // The resolutions now name the PAL sizes.
    QCOMPARE(window_->findChild<QComboBox*>("resolution")->itemText(0), QString::fromStdString(GetText(text::kHigh576)));
    DvdChoices reset;
    app_->SetChoices(reset);
    window_->Retranslate();
}

void GuiTest::advancedSettingsShowTheSystemsTexts() {
    DvdChoices choices;
    choices.matrix = "animation";
    CAdvancedSettingsDialog dialog(window_.get(), choices);
    dialog.show();
    auto shown = [&](const char* name) -> QString {
        QObject* o = dialog.findChild<QObject*>(name);
        if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
        if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
        if (auto* l = qobject_cast<QLabel*>(o)) return l->isVisible() ? l->text() : "(hidden)";
        return QString("(no widget %1)").arg(name);
    };
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"discSize0", "4.7G DVD+-R/RW"},
        {"discSize1", "1.47GB MiniDVD"},
        {"discSize2", "650MB CDR/RW"},
        {"discSizeCustom", "Bytes"},
        {"compressAudio", "Compress LPCM audio into MPEG Audio format and leave more disc space to the video."},
        {"syncCorrection", "Audio Video Sync Correction, in Milliseconds"},
        {"audioDelayLabel", "Audio Delay"},
        {"videoDelayLabel", "Video Delay"},
        {"matrixHelp", "Quantize matrix for high-contrast footage (cartoons,animations)."},
    };
    for (const auto& c : cases) QCOMPARE(shown(c.name), QString(c.text));
    auto* matrix = dialog.findChild<QComboBox*>("matrix");
    QCOMPARE((QStringList{matrix->itemText(0), matrix->itemText(1)}), (QStringList{"MPEG Standard", "Animation"}));
    QCOMPARE(matrix->itemData(1, Qt::ToolTipRole).toString(),
             QString("Quantize matrix for high-contrast footage (cartoons,animations)."));
    // The help belongs to the animation matrix alone.
    matrix->setCurrentIndex(0);
    QCOMPARE(shown("matrixHelp"), QString("(hidden)"));
    dialog.reject();
}

void GuiTest::aFileThatCannotBeWrittenIsAWarning() {
    const struct {
        std::string message;
        const char* caption;
    } cases[] = {
        {FormatText(text::kUnableToWriteFile, "/dvd/VIDEO_TS/VTS_01_1.VOB"), "Warning"},
        {FormatText(text::kCannotCreateFolder, "/dvd/VIDEO_TS"), "Lumivale"},
    };
    for (const auto& c : cases) {
        CGuiBuildUser user(window_.get());
        QString text, caption;
        AnswerBox(QMessageBox::Ok, &text, &caption);
        user.ShowMessage(c.message);
        QCOMPARE(caption, QString(c.caption));
        QCOMPARE(text, QString::fromStdString(c.message).remove('\r'));
    }
}

void GuiTest::aSecondLanguageSwitchesEveryTextOfTheMainWindow() {
    // Every text the main window shows, in English.
    auto texts = [&] {
        std::map<QString, QString> seen;  // object path -> text
        int n = 0;
        // The main window's own widgets, not those of windows it opened.
        auto own = [&](QWidget* w) { return w->window() == window_.get(); };
        for (auto* b : window_->findChildren<QPushButton*>())
            if (own(b)) seen["b" + QString::number(n++)] = b->text();
        for (auto* l : window_->findChildren<QLabel*>())
            if (own(l) && !l->text().isEmpty()) seen["l" + QString::number(n++)] = l->text();
        for (auto* g : window_->findChildren<QGroupBox*>())
            if (own(g)) seen["g" + QString::number(n++)] = g->title();
        for (auto* c : window_->findChildren<QComboBox*>())
            for (int i = 0; own(c) && i < c->count(); ++i) seen["c" + QString::number(n++)] = c->itemText(i);
        for (QAction* a : window_->menuBar()->actions()) {
            seen["m" + QString::number(n++)] = a->text();
            for (QAction* sub : a->menu()->actions()) seen["a" + QString::number(n++)] = sub->text();
        }
        seen["title"] = window_->windowTitle();
        return seen;
    };
    const auto english = texts();
    WhenModal([](QWidget* w) {
        if (w->objectName() != "selectLanguageDialog") return false;
        auto* list = w->findChild<QListWidget*>("languageList");
        const auto found = list->findItems("German", Qt::MatchContains);
        if (found.isEmpty()) return false;
        list->setCurrentItem(found.front());
        QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        return true;
    });
    QTest::mouseClick(window_->findChild<QPushButton*>("selectLanguage"), Qt::LeftButton);
    QTRY_VERIFY(app_->Language().Translated());
    const auto german = texts();
    // Each text is now the German file's translation of its English text.
    const std::string file = app_->Language().File();
    QCOMPARE(german.size(), english.size());
    for (const auto& [key, text] : english) {
        const QString translated =
            QString::fromStdString(ReadProfileString(file, "String", text.toStdString(), text.toStdString()));
        QVERIFY2(!translated.isEmpty(), qPrintable(text));
        QCOMPARE(german.at(key), translated);
        const bool sameWord = translated == text;  // "NTSC", "PAL", "Lumivale" read the same in German
        if (!sameWord) QVERIFY(german.at(key) != text);
    }
    QVERIFY(QFile::exists(QString::fromStdString(std::string(qgetenv("XDG_CONFIG_HOME")) + "/lumivale/language.set")));
    app_->Language().Select(0);
    window_->Retranslate();
    QCOMPARE(texts(), english);
}

void GuiTest::cleanupTestCase() {
    window_.reset();
    app_.reset();
}

QTEST_MAIN(GuiTest)
#include "gui_test.moc"
