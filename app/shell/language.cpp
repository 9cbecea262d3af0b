/*
 * Keeps the user-interface language. Scan lists every non-English language file in the configured
 * folders. SetUp applies the two-line choice in "language.set" (name, then file path) or, when
 * that file is missing, a language found from the locale. Find turns a user's text into the index
 * Select takes, and Select applies and stores the choice. Indices refer to the list Scan built, so
 * Scan must run, as SetUp does, before Find or Select are used.
 */
#include "app/shell/language.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/profile_text.h"
#include "core/ui_text.h"

namespace lumivale {

namespace {

// Names and paths read from files are cut to this many characters.
constexpr size_t kMaxLanguageText = 127;

bool SameNoCase(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// getline already drops the '\n', so the cut removes a '\r' left by CRLF line ends. A file with no
// line left gives an empty text.
std::string FirstLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    const auto cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
    if (line.size() > kMaxLanguageText) line.resize(kMaxLanguageText);
    return line;
}

}  // namespace

std::string LocaleSearchWord(const std::string& localeName) {
    // The part before the first '_', '.' or '@', e.g. "de_DE.UTF-8" -> "de" and "C.UTF-8" -> "C";
    // the whole name when none occurs.
    const std::string lang = localeName.substr(0, localeName.find_first_of("_.@"));
    static const std::pair<const char*, const char*> kWords[] = {
        {"de", "German"}, {"en", "English"}, {"es", "Espa"},     {"fr", "Fran"},
        {"it", "Italian"}, {"ja", "Japanese"}, {"ko", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"},
        {"nl", "Dutch"},  {"pt", "Portuguese"},
    };
    for (const auto& [code, word] : kWords)
        if (lang == code) return word;
    if (lang == "C" || lang == "POSIX") return "English";
    return {};
}

CLanguage::CLanguage(std::string configFolder, std::vector<std::string> languageFolders)
    : setFile_(std::move(configFolder) + "/language.set"), folders_(std::move(languageFolders)) {}

void CLanguage::Scan() {
    registered_.clear();
    for (const auto& folder : folders_) {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        // With the error_code overload, a missing or unreadable folder yields no entries instead
        // of throwing.
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.is_regular_file(ec) && e.path().extension() == ".txt") files.push_back(e.path());
        // Sorting by path keeps the order, and so each index Select takes, the same from run to
        // run; folders add their files in folders_ order.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            // A file without [Info] Language counts as "English" and is skipped; English is index
            // 0 and never a registered entry.
            std::string name = ReadProfileString(f.string(), "Info", "Language", "English");
            if (name.size() > kMaxLanguageText) name.resize(kMaxLanguageText);
            if (!SameNoCase(name, "English")) registered_.push_back({name, f.string()});
        }
    }
}

void CLanguage::Apply() {
    translated_ = !SameNoCase(name_, "English");
    SetTranslation(file_, translated_);
}

bool CLanguage::SetUp(const std::string& localeName) {
    Scan();
    std::ifstream in(setFile_);
    // A readable set file wins over the locale and is applied as it stands, even when its path is
    // no longer among the registered files.
    if (in) {
        name_ = FirstLine(in);
        file_ = FirstLine(in);
        Apply();
        return true;
    }
    const std::string word = LocaleSearchWord(localeName);
    // Select(0) also writes the set file, so the next start takes the first branch.
    if (word == "English") return Select(0);
    if (!word.empty()) {
        // The first registered name containing the word (case-sensitive) wins; +1 because index 0
        // is English.
        for (size_t i = 0; i < registered_.size(); ++i)
            if (registered_[i].name.find(word) != std::string::npos)
                return Select(static_cast<int>(i) + 1);
    }
    // Applied but not written, so the next start tries the locale again, and false tells the
    // caller to ask.
    name_ = "English";
    file_ = "$$default.ini";
    Apply();
    return false;
}

int CLanguage::Find(const std::string& name) const {
    if (name.empty()) return -1;
    if (SameNoCase(name, "English")) return 0;
    // Exact matches come first, with the file's name without ".txt" also accepted, e.g. "german"
    // for ".../German.txt".
    for (size_t i = 0; i < registered_.size(); ++i)
        if (SameNoCase(name, registered_[i].name) ||
            SameNoCase(name, std::filesystem::path(registered_[i].path).stem().string()))
            return static_cast<int>(i) + 1;
    // "deutsch" for "Deutsch (German)": a part of one name only.
    int found = -1;
    // Only a text found in exactly one name counts: a second hit returns -1.
    for (size_t i = 0; i < registered_.size(); ++i) {
        if (::strcasestr(registered_[i].name.c_str(), name.c_str()) == nullptr) continue;
        if (found >= 0) return -1;
        found = static_cast<int>(i) + 1;
    }
    return found;
}

std::string CLanguage::Code() const {
    if (!translated_) return "en";
    // Only a file whose name without extension is "German", in any case, gives "de":
    // ".../German.txt" -> "de", ".../Deutsch.txt" -> "en".
    return SameNoCase(std::filesystem::path(file_).stem().string(), "German") ? "de" : "en";
}

bool CLanguage::Select(int index) {
    // Out-of-range indices, including -1 from Find, fall back to English.
    if (index <= 0 || index > static_cast<int>(registered_.size())) {
        name_ = "English";
        file_ = "$$default.ini";
    } else {
        name_ = registered_[index - 1].name;
        file_ = registered_[index - 1].path;
    }
    Apply();
    // The same two lines SetUp reads back. The choice is already in force even when this write
    // fails; the result only reports the write.
    std::ofstream out(setFile_, std::ios::trunc);
    out << name_ << "\n" << file_ << "\n";
    return static_cast<bool>(out);
}

}  // namespace lumivale
