#pragma once
// The user-interface language: the installed language files, the choice kept
// in "language.set", and the translation GetText uses.

#include <string>
#include <vector>

namespace lumivale {

struct LanguageEntry {
    std::string name;  // the file's [Info] Language
    std::string path;
};

class CLanguage {
public:
    // configFolder holds "language.set"; languageFolders hold "*.txt" files.
    CLanguage(std::string configFolder, std::vector<std::string> languageFolders);

    // Lists the language files, then applies the choice in "language.set" or,
    // when there is none, the one matching the locale. Returns false when no
    // choice could be made (the caller may ask the user; English is in force).
    bool SetUp(const std::string& localeName);

    // 0 = English, k >= 1 = the k-th registered language. Writes
    // "language.set" and applies the choice at once.
    bool Select(int index);

    // The index Select takes for a language named by its name, its file's
    // name without ".txt", or a part of one language's name (all without
    // regard to case): 0 for English, -1 when none or several match.
    int Find(const std::string& name) const;

    const std::vector<LanguageEntry>& Registered() const { return registered_; }
    const std::string& Name() const { return name_; }
    const std::string& File() const { return file_; }
    bool Translated() const { return translated_; }
    // The ISO 639-1 code of the language in force, as a DVD names it: "de"
    // when the German language file is chosen, else "en".
    std::string Code() const;

private:
    void Scan();
    void Apply();

    std::string setFile_;
    std::vector<std::string> folders_;
    std::vector<LanguageEntry> registered_;
    std::string name_ = "English";
    std::string file_ = "$$default.ini";
    bool translated_ = false;
};

// The word a language file's name is searched for, from a POSIX locale name
// ("de_DE.UTF-8" -> "German"); "English" for English, empty when unknown.
std::string LocaleSearchWord(const std::string& localeName);

}  // namespace lumivale
