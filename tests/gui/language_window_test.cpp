// The desktop program on a German desktop: with no language chosen yet, the
// locale picks the German file, and every window then shows German. Each
// window's visible texts (title, buttons, labels, group boxes, list headers,
// menus) are read and held against the text table: a text that is still the
// English of a translated text, or that the table does not hold at all, is
// named with its window.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "app/gui/advanced_settings_dialog.h"
#include "app/gui/camcorder_window.h"
#include "app/gui/gui_text.h"
#include "app/gui/main_window.h"
#include "app/gui/photo_effects_dialog.h"
#include "app/gui/rotate_dialog.h"
#include "app/gui/slide_show_window.h"
#include "app/gui/source_range_dialog.h"
#include "app/gui/video_task_window.h"
#include "app/shell/lumi_app.h"
#include "core/profile_text.h"
#include "core/ui_text.h"
#include "tests/gui/gui_test_util.h"

using namespace lumivale;
using namespace lumivale::gui;
using namespace lumivale::gui::test;

namespace {

// A text of the table as a pattern: its printf conversions stand for what
// they print.
QRegularExpression Pattern(const QString& text) {
    static const QRegularExpression conversion(R"(%[-+ #0-9.]*[a-zA-Z%])");
    QString pattern;
    int at = 0;
    for (auto it = conversion.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at));
        const QString c = m.captured();
        pattern += c.endsWith('%') ? QString("%") : c.endsWith('s') ? QString(".+") : QString("[-+0-9.,]+");
        at = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(text.mid(at));
    return QRegularExpression("^" + pattern + "$", QRegularExpression::DotMatchesEverythingOption);
}

// A text that is no word of any language: numbers, sizes, times, paths.
bool IsNameOrNumber(const QString& text) {
    static const QRegularExpression numbers(R"(^[-+0-9\s.,:;%x/()]*$)");
    return numbers.match(text).hasMatch() || text.startsWith('/') || text == "Lumivale";
}

class TextTable {
public:
    // Read while the translation in `languageFile` is in force.
    explicit TextTable(const std::string& languageFile) {
        const std::string missing = "\x01missing";
        for (int id : TextIds()) {
            const QString shown = Text(id);
            const std::string key = EnglishText(id);
            const QString english = QString::fromStdString(key).replace("||", "\n");
            // A text the file cannot hold as a key ("=" or a line break in
            // it) or one never translated stays English by design.
            const bool translatable =
                id != text::kNeverTranslated && key.find_first_of("=\n\r") == std::string::npos;
            const bool listed = ReadProfileString(languageFile, "String", key, missing) != missing;
            if (shown != english)
                english_.push_back({Pattern(english), shown});
            if (shown != english || listed || !translatable)
                german_.push_back(Pattern(shown));  // "PAL=PAL": the same in both
            else
                untranslated_.push_back(Pattern(english));
        }
    }

    // Why `text` is wrong on a German window, or empty when it is right.
    QString Fault(const QString& text) const {
        for (const auto& p : german_)
            if (p.match(text).hasMatch()) return {};
        for (const auto& [p, german] : english_)
            if (p.match(text).hasMatch()) return "still English (German: \"" + german + "\")";
        for (const auto& p : untranslated_)
            if (p.match(text).hasMatch()) return "not in the German file";
        if (IsNameOrNumber(text)) return {};
        return "not in the text table";
    }

private:
    std::vector<QRegularExpression> german_;
    std::vector<std::pair<QRegularExpression, QString>> english_;
    std::vector<QRegularExpression> untranslated_;
};

// The texts a window shows, each with where it is.
QList<std::pair<QString, QString>> VisibleTexts(QWidget* top) {
    QList<std::pair<QString, QString>> out;
    auto own = [top](QWidget* w) { return w->window() == top && w->isVisibleTo(top); };
    auto add = [&](const QString& where, const QString& text) {
        if (!text.trimmed().isEmpty()) out.push_back({where, text});
    };
    add("title", top->windowTitle());
    for (auto* b : top->findChildren<QAbstractButton*>())
        if (own(b)) add("button " + b->objectName(), b->text());
    for (auto* l : top->findChildren<QLabel*>())
        if (own(l)) add("label " + l->objectName(), l->text());
    for (auto* g : top->findChildren<QGroupBox*>())
        if (own(g)) add("group " + g->objectName(), g->title());
    for (auto* t : top->findChildren<QTreeWidget*>())
        if (own(t) && !t->isHeaderHidden())
            for (int c = 0; c < t->columnCount(); ++c) add("header of " + t->objectName(), t->headerItem()->text(c));
    for (auto* bar : top->findChildren<QMenuBar*>())
        for (QAction* a : bar->actions()) {
            add("menu", a->text());
            if (a->menu())
                for (QAction* sub : a->menu()->actions()) add("menu item", sub->text());
        }
    return out;
}

}  // namespace

class LanguageWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aGermanDesktopGetsGermanWindows();
    void theDesktopsLanguageListComesBeforeItsLocale();
    void cleanupTestCase();

private:
    QTemporaryDir home_;
    std::unique_ptr<CLumiApp> app_;
    std::unique_ptr<CMainWindow> main_;
};

void LanguageWindowTest::initTestCase() {
    QVERIFY(home_.isValid());
    UseOwnHome(home_.path());
    // A German desktop; no language was chosen in this home yet.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "de_DE.UTF-8");
    app_ = std::make_unique<CLumiApp>();
    QVERIFY(app_->Start());
    app_->SetDvdFolder((home_.path() + "/DVD").toStdString());
    QVERIFY(app_->CreateDvdFolder());
    main_ = std::make_unique<CMainWindow>(*app_);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

void LanguageWindowTest::aGermanDesktopGetsGermanWindows() {
    QVERIFY(!app_->LanguageNeedsChoice());
    QVERIFY(app_->Language().Translated());
    QVERIFY2(QString::fromStdString(app_->Language().Name()).contains("German"),
             app_->Language().Name().c_str());
    QVERIFY(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/lumivale/language.set"));

    // Something in each list, so that rows, columns and status lines show.
    const QString clip = home_.path() + "/clip.mp4";
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:d=2", "-f", "lavfi", "-i",
                    "sine=f=440:d=2", "-c:v", "mpeg4", "-c:a", "aac", clip}));
    const QString photo = home_.path() + "/photo.jpg";
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", photo}));
    const QString tape = home_.path() + "/tape.dv";
    QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:d=1", "-f", "lavfi", "-i",
                    "sine=f=440:d=1", "-target", "ntsc-dv", tape}));
    qputenv(kCaptureDevicesVariable, ("file:" + tape).toUtf8());

    auto* video = static_cast<CVideoTaskWindow*>(main_->OpenVideoTask());
    QVERIFY(video->AddSource(clip));
    auto* show = static_cast<CSlideShowWindow*>(main_->OpenSlideShowTask());
    QCOMPARE(show->AddPhotos({photo}), 1);
    QWidget* camcorder = main_->OpenCamcorderTask();
    QVERIFY(camcorder);
    QWidget* burn = main_->OpenBurnWindow(QString::fromStdString(app_->DvdFolder()));
    QWidget* image = main_->OpenImageWindow();
    CAdvancedSettingsDialog advanced(main_.get(), app_->Choices());
    CPhotoEffectsDialog::Settings start;
    start.photo = photo;
    CPhotoEffectsDialog effects(main_.get(), start);
    CRotateDialog rotate(main_.get());
    CSourceRangeDialog range(main_.get(), clip, 2, 0, 2);
    const QList<QWidget*> windows = {main_.get(), video,    show,    camcorder, burn,
                                     image,       &advanced, &effects, &rotate,  &range};
    for (QWidget* w : windows) w->show();
    QTest::qWait(200);

    const TextTable table(app_->Language().File());
    QStringList faults;
    int texts = 0;
    for (QWidget* w : windows)
        for (const auto& [where, text] : VisibleTexts(w)) {
            ++texts;
            const QString fault = table.Fault(text);
            if (!fault.isEmpty()) faults << QString("%1, %2: \"%3\" %4").arg(w->objectName(), where, text, fault);
        }
    qInfo("%d texts read in %d windows", texts, int(windows.size()));
    QVERIFY(texts > 100);
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));

    // The check finds English where German is due, and a text of no table.
    QVERIFY(!table.Fault(QString::fromUtf8(EnglishText(text::kVideoTaskTitle))).isEmpty());
    QVERIFY(!table.Fault("Add Chapters").isEmpty());

    // The photo added above is not kept.
    AnswerBox(QMessageBox::Discard);
    show->close();
    for (QWidget* w : QList<QWidget*>{video, camcorder, burn, image}) w->close();
}

// GNOME and KDE keep the chosen languages in LANGUAGE ("de:en") beside an
// English LANG; a "C" locale turns that list off, as it does for gettext.
void LanguageWindowTest::theDesktopsLanguageListComesBeforeItsLocale() {
    const struct {
        const char* lang;
        const char* language;
        bool german;
    } cases[] = {
        {"en_US.UTF-8", "de:en", true},
        {"de_DE.UTF-8", "en_GB:de", false},
        {"C", "de", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        QTemporaryDir home;
        UseOwnHome(home.path());
        qputenv("LANG", c.lang);
        qputenv("LANGUAGE", c.language);
        CLumiApp app;
        QVERIFY(app.Start());
        QVERIFY2(app.Language().Translated() == c.german, qPrintable(QString::number(n)));
        ++n;
    }
    qunsetenv("LANGUAGE");
    UseOwnHome(home_.path());
    SetTranslation("", false);
}

void LanguageWindowTest::cleanupTestCase() {
    main_.reset();
    app_.reset();
    SetTranslation("", false);
}

QTEST_MAIN(LanguageWindowTest)
#include "language_window_test.moc"
