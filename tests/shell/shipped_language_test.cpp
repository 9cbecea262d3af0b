// The language files that ship in data/Language: the English template lists
// every text a translator can translate, and each translation is usable.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/shell/language.h"
#include "core/profile_text.h"
#include "core/ui_text.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

const std::string kLanguageFolder = std::string(LUMIVALE_TEST_SOURCE_DIR) + "/data/Language";

// A text can be a key of the [String] section when it fits on one line and
// holds no "=" (the key ends at the first one).
bool Translatable(const std::string& english) {
    return english.find_first_of("\n\r=") == std::string::npos && english != "English";
}

// The English template as it must read: every translatable text once, in id
// order, with an empty translation.
std::string ExpectedTemplate() {
    std::ostringstream out;
    out << "[Info]\nLanguage=English\n\n[String]\n";
    std::set<std::string> seen;
    for (const int id : TextIds()) {
        const std::string english = EnglishText(id);
        if (id == text::kNeverTranslated || !Translatable(english) || !seen.insert(english).second) continue;
        out << english << "=\n";
    }
    return out.str();
}

// The [String] entries of a language file.
std::map<std::string, std::string> Strings(const std::string& path) {
    std::map<std::string, std::string> entries;
    std::ifstream in(path);
    std::string line;
    bool inStrings = false;
    while (std::getline(in, line)) {
        if (line == "[String]") {
            inStrings = true;
            continue;
        }
        if (line.empty() || line[0] == '[') inStrings = false;
        const auto eq = line.find('=');
        if (inStrings && eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return entries;
}

std::string Conversions(const std::string& format) {
    static const std::regex conversion(R"(%[-+ #0-9.]*[a-zA-Z%])");
    std::string out;
    for (std::sregex_iterator it(format.begin(), format.end(), conversion), end; it != end; ++it)
        out += it->str().back();
    return out;
}

TEST(ShippedLanguages, TheEnglishTemplateListsEveryTranslatableText) {
    const std::string path = kLanguageFolder + "/English.txt";
    if (std::getenv("LUMIVALE_WRITE_LANGUAGE_TEMPLATE")) test::WriteFileText(path, ExpectedTemplate());
    EXPECT_EQ(test::ReadFileText(path), ExpectedTemplate())
        << "data/Language/English.txt is out of date with the text table; run this test with "
           "LUMIVALE_WRITE_LANGUAGE_TEMPLATE=1 to rewrite it, then translate the new texts.";
}

TEST(ShippedLanguages, EachTranslationKeepsItsTextsFormatsAndLineBreaks) {
    std::map<std::string, int> idOf;
    for (const int id : TextIds()) idOf.emplace(EnglishText(id), id);
    int translations = 0;
    for (const auto& file : std::filesystem::directory_iterator(kLanguageFolder)) {
        if (file.path().filename() == "English.txt") continue;
        ++translations;
        SCOPED_TRACE(file.path().string());
        EXPECT_NE(ReadProfileString(file.path().string(), "Info", "Language", "English"), "English");
        const auto entries = Strings(file.path().string());
        EXPECT_FALSE(entries.empty());
        for (const auto& [english, translated] : entries) {
            EXPECT_TRUE(idOf.count(english)) << "not a text of the program: " << english;
            EXPECT_EQ(Conversions(translated), Conversions(english)) << english;
            EXPECT_EQ(translated.find("||") == std::string::npos, english.find("||") == std::string::npos)
                << english;
        }
    }
    EXPECT_GE(translations, 1);
}

// A German locale picks the shipped German file, and the texts follow it.
TEST(ShippedLanguages, AGermanLocaleChoosesTheGermanFile) {
    test::TempDir config;
    CLanguage language(config.Path(), {kLanguageFolder});
    EXPECT_TRUE(language.SetUp("de_DE.UTF-8"));
    EXPECT_TRUE(language.Translated());
    EXPECT_NE(GetText(text::kDvdFixToc), EnglishText(text::kDvdFixToc));
    EXPECT_EQ(language.Find("german"), language.Find(language.Name()));
    language.Select(0);
    EXPECT_EQ(GetText(text::kDvdFixToc), EnglishText(text::kDvdFixToc));
    SetTranslation("", false);
}

}  // namespace
}  // namespace lumivale
