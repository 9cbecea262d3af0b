#include "core/ui_text.h"

#include <gtest/gtest.h>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

TEST(GetText, EnglishTranslatedAndLineBreaks) {
    test::TempDir dir;
    const std::string lang = dir / "Deutsch.txt";
    test::WriteFileText(lang,
                        "[Info]\nLanguage=Deutsch\n\n"
                        "[String]\n"
                        "NTSC=NTSC-Norm\n"
                        "PAL= \t \n"
                        "English=Englisch\n"
                        "Photo Files=Foto||Dateien\n");
    SetTranslation("", false);
    EXPECT_EQ(GetText(text::kNtsc), "NTSC");
    EXPECT_EQ(GetText(99999), "....");

    SetTranslation(lang, true);
    EXPECT_EQ(GetText(text::kNtsc), "NTSC-Norm");
    EXPECT_EQ(GetText(text::kPal), "PAL");                  // blanks only: English stays
    EXPECT_EQ(GetText(text::kNeverTranslated), "English");  // id 127 is never translated
    EXPECT_EQ(GetText(text::kPhotoFiles), "Foto\nDateien");
    EXPECT_EQ(GetText(text::kWideScreen), "Wide Screen (16:9)");  // no entry: English
    SetTranslation("", false);
}

// A translation is trusted as a format only when it asks for exactly the
// arguments the English text is given: kinds, order and sizes.
TEST(FormatText, TranslationsAskingForOtherArgumentsFallBackToEnglish) {
    test::TempDir dir;
    const std::string lang = dir / "Other.txt";
    test::WriteFileText(lang,
                        "[String]\n"
                        "Encoding %s...=Kodiere %ls\n"
                        "Title %d of %d=Titel %d von %d\n"
                        "%s, %3.1f%% of a 4.7G DVD Disc=%s, %5.2f%% einer DVD %n\n");
    SetTranslation(lang, true);
    EXPECT_EQ(FormatText(text::kEncodingCaption, "a.y4m"), "Encoding a.y4m...");  // wide string
    EXPECT_EQ(FormatText(text::kTitleOfTitles, 2, 5), "Titel 2 von 5");             // same arguments
    EXPECT_EQ(FormatText(text::kBurnDataSize, "1 GB", 21.5), "1 GB, 21.5% of a 4.7G DVD Disc");
    SetTranslation("", false);
}

}  // namespace
}  // namespace lumivale
