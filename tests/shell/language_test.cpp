/*
 * Checks how the language chooser picks a translation, either from the locale or from a stored
 * language.set file, and which language files it registers. It also checks how the choice shows
 * through the global GetText. Each test builds a fresh temporary folder of language files, and
 * TearDown clears the global translation so that one test's choice does not reach the next.
 */
#include "app/shell/language.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/ui_text.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::ReadFileText;
using test::TempDir;
using test::WriteFileText;

class LanguageTest : public ::testing::Test {
protected:
    // Each file gives an [Info] language name and an NTSC string, so the active translation shows
    // in GetText(text::kNtsc).
    void SetUp() override {
        std::filesystem::create_directories(dir / "Language");
        WriteFileText(dir / "Language/Deutsch.txt", "[Info]\nLanguage=German (Deutsch)\n\n[String]\nNTSC=NTSC-de\n");
        WriteFileText(dir / "Language/Fr.txt", "[Info]\nLanguage=Francais\n\n[String]\nNTSC=NTSC-fr\n");
        WriteFileText(dir / "Language/En.txt", "[Info]\nLanguage=english\n\n[String]\nNTSC=x\n");
    }
    void TearDown() override { SetTranslation("", false); }
    // Language files are searched in two folders, and the second of them does not exist.
    CLanguage Make() { return CLanguage(dir.Path(), {dir / "Language", dir / "nothing"}); }
    TempDir dir;
};

TEST_F(LanguageTest, EnglishLocaleWithoutChoiceWritesLanguageSet) {
    CLanguage lang = Make();
    EXPECT_TRUE(lang.SetUp("en_GB.UTF-8"));
    EXPECT_FALSE(lang.Translated());
    EXPECT_EQ(ReadFileText(dir / "language.set"), "English\n$$default.ini\n");
    ASSERT_EQ(lang.Registered().size(), 2u);  // the English file is not registered
    EXPECT_EQ(GetText(text::kNtsc), "NTSC");
}

TEST_F(LanguageTest, LocaleChoosesMatchingLanguageAndChoiceIsKept) {
    {
        CLanguage lang = Make();
        EXPECT_TRUE(lang.SetUp("de_DE.UTF-8"));
        EXPECT_EQ(lang.Name(), "German (Deutsch)");
        EXPECT_TRUE(lang.Translated());
        EXPECT_EQ(GetText(text::kNtsc), "NTSC-de");
    }
    {
        // language.set now decides, whatever the locale.
        CLanguage lang = Make();
        // The German choice stored by the first chooser wins over the French locale; Select(0)
        // then returns to the untranslated text.
        EXPECT_TRUE(lang.SetUp("fr_FR.UTF-8"));
        EXPECT_EQ(GetText(text::kNtsc), "NTSC-de");
        ASSERT_TRUE(lang.Select(0));
        EXPECT_EQ(GetText(text::kNtsc), "NTSC");
    }
}

TEST_F(LanguageTest, UnknownLocaleLeavesTheChoiceOpen) {
    CLanguage lang = Make();
    EXPECT_FALSE(lang.SetUp("sv_SE.UTF-8"));
    EXPECT_FALSE(std::filesystem::exists(dir / "language.set"));
    EXPECT_EQ(GetText(text::kNtsc), "NTSC");
}

// Only the part before the underscore counts; a language with no mapping gives an empty word.
TEST(LocaleSearchWord, MapsPrimaryLanguages) {
    EXPECT_EQ(LocaleSearchWord("fr_CA.UTF-8"), "Fran");
    EXPECT_EQ(LocaleSearchWord("es"), "Espa");
    EXPECT_EQ(LocaleSearchWord("C.UTF-8"), "English");
    EXPECT_EQ(LocaleSearchWord("sv_SE"), "");
}

}  // namespace
}  // namespace lumivale
