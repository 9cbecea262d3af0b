// The slide-show window driven as a user drives it: photos added through the
// file dialog and dropped as a folder, rows dragged, effects set and photos
// turned through their windows, music added and synced, the project saved
// and loaded into a fresh window, and the DVD made and read by lsdvd and
// ffmpeg; and the event loop kept running while 200 thumbnails are made.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "app/gui/effect_sample.h"
#include "app/gui/main_window.h"
#include "app/gui/row_list_view.h"
#include "app/gui/slide_preview.h"
#include "app/gui/slide_show_window.h"
#include "app/gui/thumbnail_maker.h"
#include "app/shell/lumi_app.h"
#include "core/ui_text.h"
#include "platform/image_reader.h"
#include "platform/jpeg_writer.h"
#include "slideshow/image_fx.h"
#include "slideshow/transitions.h"
#include "tests/gui/gui_test_util.h"

using namespace lumivale;
using namespace lumivale::gui;
using namespace lumivale::gui::test;

namespace {

// A width x height picture: red on the left half, blue on the right, and
// green in the top-left quarter, so that every turn moves the colours.
RgbImage Marked(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgb[(size_t(y) * width + x) * 3];
            const bool corner = x < width / 4 && y < height / 2;
            p[0] = !corner && x < width / 2 ? 230 : 20;
            p[1] = corner ? 230 : 20;
            p[2] = x >= width / 2 ? 230 : 20;
        }
    return image;
}

// The strongest of red (0), green (1) and blue (2) at (x, y).
int ColourAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.red() > c.green() && c.red() > c.blue() ? 0 : c.green() > c.blue() ? 1 : 2;
}

QString Texts(const QTreeWidgetItem* item, std::initializer_list<int> columns) {
    QStringList out;
    for (int c : columns) out << item->text(c);
    return out.join('|');
}

// A drag that enters `target` and drops there, as the drag manager delivers
// it (a drop goes to the widget that accepted the drag's entry).
void DragAndDrop(QWidget* target, const QPoint& at, QMimeData* data, Qt::DropAction action) {
    QDragEnterEvent enter(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

}  // namespace

class SlideShowWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aShowIsMadeFromTheWindowAndReadByLsdvd();
    void twoHundredPhotosNeverStallTheEventLoop();
    void withoutSoundThePreviewKeepsTheDiscSpeed();
    void closingAShowWithChangesAsksToSaveIt();
    void cleanupTestCase();

private:
    CSlideShowWindow* OpenWindow();

    QTemporaryDir home_;
    QString photos_;
    QString dvd_;
    std::unique_ptr<CLumiApp> app_;
    std::unique_ptr<CMainWindow> main_;
};

void SlideShowWindowTest::initTestCase() {
    QVERIFY(home_.isValid());
    UseOwnHome(home_.path());
    photos_ = home_.path() + "/photos";
    QVERIFY(QDir().mkpath(photos_ + "/dropped"));
    // Photos made by ffmpeg, one we draw to see how it is turned, one that
    // is no picture at all, and a folder holding a photo and a text file.
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1", photos_ + "/first.jpg"}));
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=400x300", "-frames:v", "1", photos_ + "/red.jpg"}));
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "smptebars=size=480x360", "-frames:v", "1",
                    photos_ + "/dropped/bars.png"}));
    QVERIFY(WriteJpegFile((photos_ + "/marked.jpg").toStdString(), Marked(320, 160), 92) == 1);
    QFile broken(photos_ + "/broken.jpg");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("this is no picture");
    broken.close();
    QFile note(photos_ + "/dropped/notes.txt");
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("not a photo");
    note.close();
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=20", "-ac", "2", home_.path() + "/music.wav"}));

    app_ = std::make_unique<CLumiApp>();
    QVERIFY(app_->Start());
    dvd_ = home_.path() + "/DVD";
    app_->SetDvdFolder(dvd_.toStdString());
    QVERIFY(app_->CreateDvdFolder());
    main_ = std::make_unique<CMainWindow>(*app_);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

CSlideShowWindow* SlideShowWindowTest::OpenWindow() {
    QTest::mouseClick(main_->findChild<QPushButton*>("taskSlideShow"), Qt::LeftButton);
    // The newest of the slide-show windows.
    CSlideShowWindow* found = nullptr;
    for (auto* w : main_->findChildren<CSlideShowWindow*>())
        if (w->isVisible()) found = w;
    return found;
}

void SlideShowWindowTest::aShowIsMadeFromTheWindowAndReadByLsdvd() {
    CSlideShowWindow* window = OpenWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString::fromStdString(GetText(text::kSlideShowTaskTitle)));
    auto* list = window->findChild<CRowListView*>("photoList");
    auto* total = window->findChild<QLabel*>("totalStatus");
    auto* current = window->findChild<QLabel*>("currentPhoto");
    auto click = [&](const char* name) { QTest::mouseClick(window->findChild<QPushButton*>(name), Qt::LeftButton); };
    auto selectRows = [&](std::initializer_list<int> rows) {
        list->clearSelection();
        for (int r : rows) list->topLevelItem(r)->setSelected(true);
    };

    // Nothing to build yet.
    QString said;
    AnswerBox(QMessageBox::Ok, &said);
    click("createDvd");
    QCOMPARE(said, QString::fromStdString(GetText(text::kNoPhotoInList)));

    // "Add Photos": three files, one of them broken, which still gets its row.
    AnswerFileDialogFiles(photos_, {"broken.jpg", "first.jpg", "marked.jpg"});
    click("addPhotos");
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(Texts(list->topLevelItem(1), {0, 1, 2, 3, 4, 5, 6}),
             "first.jpg|5|2|Auto|Auto|NONE|" + photos_ + "/first.jpg");
    QCOMPARE(list->topLevelItem(0)->text(kColName), QString("broken.jpg"));
    QCOMPARE(total->text(), QString("Total 3 photos, total time: 00:00:21"));

    // A dropped folder gives its photos, not its other files.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(photos_ + "/dropped")});
    DragAndDrop(list->viewport(), QPoint(5, 5), &files, Qt::CopyAction);
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(3)->text(kColName), QString("bars.png"));

    // Thumbnails arrive: the photo's picture on grey, the broken one grey only.
    const CThumbnailMaker& thumbs = window->Thumbnails();
    QTRY_COMPARE(thumbs.Pending(), 0);
    for (int i = 0; i < 4; ++i) QVERIFY(thumbs.IsMade(list->topLevelItem(i)->text(kColPath)));
    const QImage marked = thumbs.Thumbnail(photos_ + "/marked.jpg");
    QCOMPARE(marked.size(), QSize(80, 80));
    QCOMPARE(marked.pixelColor(2, 2), QColor(0x80, 0x80, 0x80));  // above the 80 x 40 picture
    QCOMPARE(ColourAt(marked, 70, 40), 2);
    QCOMPARE(thumbs.Thumbnail(photos_ + "/broken.jpg").pixelColor(40, 40), QColor(0x80, 0x80, 0x80));

    // The dropped photo dragged to the top of the list.
    selectRows({3});
    QMimeData rows;
    rows.setData("application/x-qabstractitemmodeldatalist", QByteArray());
    const QPoint top = list->visualItemRect(list->topLevelItem(0)).topLeft() + QPoint(4, 2);
    DragAndDrop(list->viewport(), top, &rows, Qt::MoveAction);
    QStringList order;
    for (size_t i = 0; i < window->List().PhotoCount(); ++i) order << QString::fromStdString(window->List().PhotoText(i, kColName));
    QCOMPARE(order, (QStringList{"bars.png", "broken.jpg", "first.jpg", "marked.jpg"}));
    QCOMPARE(list->topLevelItem(0)->text(kColName), QString("bars.png"));

    // Effects of two rows through the photo effects window.
    selectRows({1, 2});
    int motions = 0, transitions = 0, samplePictures = 0;
    bool sampleMoves = false;
    WhenModal([&](QWidget* w) {
        if (w->objectName() != "photoEffectsDialog") return false;
        w->findChild<QSpinBox*>("showTime")->setValue(3);
        auto* panZoom = w->findChild<QComboBox*>("panZoom");
        auto* transition = w->findChild<QComboBox*>("transition");
        motions = panZoom->count();
        transitions = transition->count();
        panZoom->setCurrentText("ZoomOut");
        transition->setCurrentText("Blend");
        // The sample of the chosen effects is made and moves.
        auto* sample = w->findChild<CEffectSample*>("effectSample");
        for (int waited = 0; sample->PictureCount() == 0 && waited < 10000; waited += 20) QTest::qWait(20);
        samplePictures = sample->PictureCount();
        // (The first of these rows is the broken photo, black until the
        // blend into the next one.)
        const QImage before = sample->pixmap().toImage();
        for (int waited = 0; !sampleMoves && waited < 5000; waited += 50) {
            QTest::qWait(50);
            sampleMoves = sample->pixmap().toImage() != before;
        }
        w->findChild<QPushButton*>("ok")->click();
        return true;
    });
    click("photoSetting");
    // Two seconds of zooming and a second of blending, at 15 pictures a second.
    QVERIFY2(samplePictures > 40, qPrintable(QString::number(samplePictures)));
    QVERIFY(sampleMoves);
    // The full tables, by name: 16 motions and 35 transitions, each with Auto and None.
    QCOMPARE(motions, 18);
    QCOMPARE(transitions, 37);
    const CSlideShowList& show = window->List();
    for (size_t r : {1u, 2u}) {
        QCOMPARE(show.ShowSeconds(r), 3);
        QCOMPARE(show.PanZoomType(r), int32_t(kZoomOut));
        QCOMPARE(show.TransitionType(r), int32_t(kBlend));
    }
    QCOMPARE(show.ShowSeconds(0), 5);
    QCOMPARE(list->topLevelItem(1)->text(kColPanZoomType), QString("ZoomOut"));
    QCOMPARE(current->text(), QString("Current Photo: ShowTime 3, KenBurns Effect: ZoomOut, Transition: Blend, "
                                      "Transition Length 2, Narration No"));

    // "Apply setting to all the photos in the slideshow": the first row's
    // settings with a transition time of 1 go to every row.
    selectRows({0});
    WhenModal([](QWidget* w) {
        if (w->objectName() != "photoEffectsDialog") return false;
        w->findChild<QSpinBox*>("transitionTime")->setValue(1);
        w->findChild<QComboBox*>("transition")->setCurrentText("None");
        w->findChild<QCheckBox*>("applyToAll")->setChecked(true);
        w->findChild<QPushButton*>("ok")->click();
        return true;
    });
    click("photoSetting");
    for (size_t r = 0; r < 4; ++r) {
        QCOMPARE(show.TransitionSeconds(r), 1);
        QCOMPARE(show.TransitionType(r), int32_t(kTransitionNone));
        QCOMPARE(show.PanZoomType(r), int32_t(kPanZoomAuto));
    }

    // Turned 90 degrees clockwise: a new upright JPEG beside the photo, the
    // row pointing at it, the original untouched.
    QFile original(photos_ + "/marked.jpg");
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    original.close();
    selectRows({3});
    WhenModal([](QWidget* w) {
        if (w->objectName() != "rotateDialog") return false;
        w->findChild<QRadioButton*>("clockwise90")->setChecked(true);
        w->findChild<QPushButton*>("ok")->click();
        return true;
    });
    click("rotate");
    const QString rotatedPath = photos_ + "/marked-r.jpg";
    QCOMPARE(QString::fromStdString(show.PhotoText(3, kColPath)), rotatedPath);
    QCOMPARE(list->topLevelItem(3)->text(kColName), QString("marked-r.jpg"));
    QImage rotated(rotatedPath, "JPG");  // read by Qt's own reader
    QCOMPARE(rotated.size(), QSize(160, 320));
    QCOMPARE(ColourAt(rotated, 4, 4), 0);      // the bottom-left red is now top-left
    QCOMPARE(ColourAt(rotated, 155, 4), 1);    // the green corner top-right
    QCOMPARE(ColourAt(rotated, 4, 315), 2);    // the blue side below
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), originalBytes);
    QTRY_VERIFY(thumbs.IsMade(rotatedPath));
    QCOMPARE(ColourAt(thumbs.Thumbnail(rotatedPath), 40, 70), 2);

    // A broken photo cannot be turned: the row stays, the user is told.
    selectRows({1});
    WhenModal([](QWidget* w) {
        if (w->objectName() != "rotateDialog") return false;
        w->findChild<QPushButton*>("ok")->click();
        return true;
    });
    AnswerBox(QMessageBox::Ok, &said);
    click("rotate");
    QVERIFY2(said.contains("broken.jpg"), qPrintable(said));
    QCOMPARE(QString::fromStdString(show.PhotoText(1, kColPath)), photos_ + "/broken.jpg");
    QVERIFY(!QFile::exists(photos_ + "/broken-r.jpg"));

    // Music, then the show synced to it: 20 s over four rows.
    AnswerFileDialog(home_.path() + "/music.wav");
    click("addMusic");
    auto* music = window->findChild<QTreeWidget*>("musicList");
    QCOMPARE(music->topLevelItemCount(), 1);
    QCOMPARE(music->topLevelItem(0)->text(kColMusicDuration), QString("00:00:20"));
    AnswerBox(QMessageBox::Ok, &said);
    click("autoSync");
    QCOMPARE(said, QString::fromStdString(GetText(text::kSyncedWithMusic)));
    QCOMPARE(show.TotalSeconds(), 20);
    QCOMPARE(total->text(), QString("Total 4 photos, total time: 00:00:20"));

    // Saved, and loaded into a fresh window: the same rows.
    AnswerFileDialog(home_.path() + "/holiday");
    click("saveProject");
    QVERIFY(QFile::exists(home_.path() + "/holiday.qxs"));
    CSlideShowWindow* again = OpenWindow();
    QVERIFY(again && again != window);
    AnswerFileDialog(home_.path() + "/holiday.qxs");
    QTest::mouseClick(again->findChild<QPushButton*>("loadProject"), Qt::LeftButton);
    QCOMPARE(again->List().PhotoCount(), show.PhotoCount());
    for (size_t i = 0; i < show.PhotoCount(); ++i) QVERIFY(again->List().Photo(i) == show.Photo(i));
    QCOMPARE(again->List().MusicCount(), size_t(1));
    QVERIFY(again->List().Music(0) == show.Music(0));
    QCOMPARE(again->findChild<QTreeWidget*>("photoList")->topLevelItemCount(), 4);
    again->close();

    // Create DVD: one title of the show's length that lsdvd and ffmpeg read.
    QString ready;
    AnswerBox(QMessageBox::No, &ready);
    click("createDvd");
    QCOMPARE(ready, QString::fromStdString(GetText(text::kReadyToBurn)).remove('\r'));
    QCOMPARE(LsdvdTitles(dvd_), 1);
    const QString lsdvd = Run("lsdvd", {dvd_});
    // 20 s of slides counted in whole frames at 29.97 per second.
    QVERIFY2(lsdvd.contains(QRegularExpression("Length: 00:00:(19\\.[5-9]|20\\.[0-4])")), qPrintable(lsdvd));
    int code = -1;
    const QString errors = Run("ffmpeg", {"-v", "error", "-xerror", "-i", dvd_ + "/VIDEO_TS/VTS_01_1.VOB", "-f",
                                          "null", "-"},
                               &code);
    QVERIFY2(code == 0 && errors.trimmed().isEmpty(), qPrintable(errors));
    window->close();
}

void SlideShowWindowTest::withoutSoundThePreviewKeepsTheDiscSpeed() {
    // No sound server here: the user is told, and the pictures keep time by
    // the clock, as long as the title will be.
    CSlideShowWindow* window = OpenWindow();
    QVERIFY(window);
    QCOMPARE(window->AddPhotos({photos_ + "/first.jpg", photos_ + "/red.jpg"}), 2);
    WhenModal([](QWidget* w) {
        if (w->objectName() != "photoEffectsDialog") return false;
        w->findChild<QSpinBox*>("showTime")->setValue(2);
        w->findChild<QSpinBox*>("transitionTime")->setValue(1);
        w->findChild<QCheckBox*>("applyToAll")->setChecked(true);
        w->findChild<QPushButton*>("ok")->click();
        return true;
    });
    QTest::mouseClick(window->findChild<QPushButton*>("photoSetting"), Qt::LeftButton);
    QString said;
    AnswerBox(QMessageBox::Ok, &said);
    int pictures = 0;
    QElapsedTimer clock;
    connect(&window->Preview(), &CSlidePreview::Picture, window, [&] { ++pictures; });
    clock.start();
    QTest::mouseClick(window->findChild<QPushButton*>("preview"), Qt::LeftButton);
    QVERIFY2(said.startsWith("The preview plays without sound"), qPrintable(said));
    QVERIFY(!window->Preview().HasSound());
    QTRY_VERIFY_WITH_TIMEOUT(!window->Preview().IsRunning(), 30000);
    // Two slides of 2 s with 1 s transitions and five black pictures: 6.17 s.
    const double seconds = clock.elapsed() / 1000.0;
    QVERIFY2(std::abs(seconds - (6.0 + 5 / 29.97)) < 0.4, qPrintable(QString::number(seconds)));
    QVERIFY2(pictures > 150, qPrintable(QString::number(pictures)));

    // Closing the window ends a preview that runs.
    AnswerBox(QMessageBox::Ok);
    QTest::mouseClick(window->findChild<QPushButton*>("preview"), Qt::LeftButton);
    QVERIFY(window->Preview().IsRunning());
    AnswerBox(QMessageBox::Discard);
    window->close();
    QVERIFY(!window->Preview().IsRunning());
}

void SlideShowWindowTest::twoHundredPhotosNeverStallTheEventLoop() {
    // 200 large photos (each decoded in full for its thumbnail).
    const QString many = home_.path() + "/many";
    QVERIFY(QDir().mkpath(many));
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=2400x1600", "-frames:v", "1", many + "/p000.jpg"}));
    QStringList paths{many + "/p000.jpg"};
    for (int i = 1; i < 200; ++i) {
        const QString path = many + QString("/p%1.jpg").arg(i, 3, 10, QChar('0'));
        QVERIFY(QFile::copy(many + "/p000.jpg", path));
        paths << path;
    }
    CSlideShowWindow* window = OpenWindow();
    QVERIFY(window);
    QElapsedTimer clock;
    qint64 last = 0, worstGap = 0;
    QTimer tick;
    tick.setInterval(50);
    connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    QCOMPARE(window->AddPhotos(paths), 200);
    // The list is full at once; the thumbnails come after.
    QCOMPARE(window->findChild<QTreeWidget*>("photoList")->topLevelItemCount(), 200);
    QVERIFY(window->Thumbnails().Pending() > 100);
    QTRY_COMPARE_WITH_TIMEOUT(window->Thumbnails().Pending(), 0, 120000);
    tick.stop();
    qInfo("event loop: at most %lld ms between 50 ms ticks while 200 thumbnails were made in %lld ms", worstGap,
          clock.elapsed());
    QVERIFY2(worstGap <= 300, qPrintable(QString("the event loop stalled for %1 ms").arg(worstGap)));
    AnswerBox(QMessageBox::Discard);
    window->close();
}

// A show is never thrown away unasked: Cancel keeps the window (also when
// the main window is closed), Save writes the project that a fresh window
// loads, Discard closes; an unchanged or freshly loaded show closes at once.
void SlideShowWindowTest::closingAShowWithChangesAsksToSaveIt() {
    CSlideShowWindow* window = OpenWindow();
    QVERIFY(window);
    QVERIFY(!window->HasUnsavedChanges());
    QCOMPARE(window->AddPhotos({photos_ + "/first.jpg", photos_ + "/red.jpg"}), 2);
    QVERIFY(window->HasUnsavedChanges());

    QString asked;
    AnswerBox(QMessageBox::Cancel, &asked);
    QVERIFY(!window->close());
    QCOMPARE(asked, QString::fromStdString(GetText(text::kUnsavedShow)).remove('\r'));
    QVERIFY(window->isVisible());
    QCOMPARE(window->List().PhotoCount(), size_t(2));
    // Exit of the main window closes the task windows first, and stops with them.
    AnswerBox(QMessageBox::Cancel);
    QVERIFY(!main_->close());
    QVERIFY(main_->isVisible() && window->isVisible());

    // Save: the file dialog of "Save Project", then the window closes.
    const QString project = home_.path() + "/closed.qxs";
    AnswerBox(QMessageBox::Save);
    AnswerFileDialog(project);
    QVERIFY(window->close());
    QVERIFY(QFile::exists(project));
    CSlideShowWindow* again = OpenWindow();
    QVERIFY(again);
    AnswerFileDialog(project);
    QTest::mouseClick(again->findChild<QPushButton*>("loadProject"), Qt::LeftButton);
    QCOMPARE(again->List().PhotoCount(), size_t(2));
    QVERIFY(!again->HasUnsavedChanges());

    // A change and its undoing leave nothing to save; a setting changed does.
    again->AddPhotos({photos_ + "/red.jpg"});
    QVERIFY(again->HasUnsavedChanges());
    auto* list = again->findChild<QTreeWidget*>("photoList");
    list->clearSelection();
    list->topLevelItem(2)->setSelected(true);
    QTest::mouseClick(again->findChild<QPushButton*>("removePhotos"), Qt::LeftButton);
    QVERIFY(!again->HasUnsavedChanges());
    list->topLevelItem(0)->setSelected(true);
    WhenModal([](QWidget* w) {
        if (w->objectName() != "photoEffectsDialog") return false;
        w->findChild<QSpinBox*>("showTime")->setValue(9);
        w->findChild<QPushButton*>("ok")->click();
        return true;
    });
    QTest::mouseClick(again->findChild<QPushButton*>("photoSetting"), Qt::LeftButton);
    QVERIFY(again->HasUnsavedChanges());

    // Discard closes and leaves the project as it was saved.
    const QByteArray savedBytes = [&] {
        QFile f(project);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    AnswerBox(QMessageBox::Discard);
    QVERIFY(again->close());
    QFile f(project);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), savedBytes);

    // Unchanged: no question (any box shown would be counted here).
    CSlideShowWindow* empty = OpenWindow();
    QVERIFY(empty);
    auto boxes = std::make_shared<int>(0);
    auto watching = std::make_shared<bool>(true);
    WhenModal([boxes, watching](QWidget* w) {
        if (!*watching) return true;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            ++*boxes;
            if (box->button(QMessageBox::Discard)) box->button(QMessageBox::Discard)->click();
            else box->close();
        }
        return false;
    });
    QVERIFY(empty->close());
    *watching = false;
    QCOMPARE(*boxes, 0);
}

void SlideShowWindowTest::cleanupTestCase() {
    main_.reset();
    app_.reset();
}

QTEST_MAIN(SlideShowWindowTest)
#include "slide_show_window_test.moc"
