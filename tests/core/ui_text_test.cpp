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

}  // namespace
}  // namespace lumivale
