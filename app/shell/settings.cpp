/*
 * Reads and writes section "Lumivale" of one ini file. The five dialog folders are cached in
 * folders_, filled by Load and updated by Remember, which also writes through to the file. The DVD
 * choices and the DVD folder are not cached: each load reads the file, with the current default as
 * fallback for a missing key, and each save writes every key.
 */
#include "app/shell/settings.h"

#include <utility>

#include "core/profile_text.h"

namespace lumivale {

namespace {
constexpr const char* kSection = "Lumivale";
// Order follows FolderKind 1 to 5; Index maps kind k to kKeys[k - 1].
constexpr const char* kKeys[] = {"PhotoDir", "PhotoShowDir", "MusicDir", "MediaDir", "ISODir"};

// Any value outside 1..5 maps to 0 (PhotoDir), so a cast-in value such as 9 never indexes past the
// arrays.
size_t Index(FolderKind kind) {
    const int k = static_cast<int>(kind);
    return (k >= 1 && k <= 5) ? static_cast<size_t>(k - 1) : 0;
}
}  // namespace

const char* FolderKey(FolderKind kind) { return kKeys[Index(kind)]; }

CSettings::CSettings(std::string iniFile) : file_(std::move(iniFile)) {}

void CSettings::Load() {
    // folders_ has one slot per key; a key never stored loads as empty.
    for (size_t i = 0; i < folders_.size(); ++i)
        folders_[i] = ReadProfileString(file_, kSection, kKeys[i], "");
}

const std::string& CSettings::Folder(FolderKind kind) const { return folders_[Index(kind)]; }

bool CSettings::Remember(FolderKind kind, const std::string& folder) {
    folders_[Index(kind)] = folder;
    // The cached folder changes even when the write fails.
    return WriteProfileText(kSection, FolderKey(kind), folder, file_) != 0;
}

DvdChoices CSettings::LoadDvdChoices() const {
    DvdChoices c;
    // Each field's default in DvdChoices is passed as fallback, so a missing key keeps that
    // default.
    auto text = [&](const char* key, std::string& v) { v = ReadProfileString(file_, kSection, key, v); };
    auto number = [&](const char* key, int& v) { v = ReadProfileInt(file_, kSection, key, v); };
    text("TV", c.tv);
    text("Resolution", c.resolution);
    text("Aspect", c.aspect);
    text("DiscSize", c.discSize);
    text("Audio", c.audio);
    number("AudioDelay", c.audioDelayMs);
    number("VideoDelay", c.videoDelayMs);
    number("StartTitle", c.startTitle);
    text("Matrix", c.matrix);
    // The flags are stored as 0/1 numbers; any nonzero value reads back as true.
    int menu = c.menu ? 1 : 0;
    int chapterMenus = c.chapterMenus ? 1 : 0;
    number("Menu", menu);
    number("ChapterMenus", chapterMenus);
    c.menu = menu != 0;
    c.chapterMenus = chapterMenus != 0;
    text("MenuBackground", c.menuBackground);
    NormalizeDvdChoices(c);
    return c;
}

bool CSettings::SaveDvdChoices(const DvdChoices& c) {
    const std::pair<const char*, std::string> values[] = {
        {"TV", c.tv},
        {"Resolution", c.resolution},
        {"Aspect", c.aspect},
        {"DiscSize", c.discSize},
        {"Audio", c.audio},
        {"AudioDelay", std::to_string(c.audioDelayMs)},
        {"VideoDelay", std::to_string(c.videoDelayMs)},
        {"StartTitle", std::to_string(c.startTitle)},
        {"Matrix", c.matrix},
        {"Menu", c.menu ? "1" : "0"},
        {"ChapterMenus", c.chapterMenus ? "1" : "0"},
        {"MenuBackground", c.menuBackground},
    };
    bool ok = true;
    // The write comes before the && so every key is attempted after a failure; the result is false
    // when any write failed.
    for (const auto& [key, value] : values) ok = WriteProfileText(kSection, key, value, file_) != 0 && ok;
    return ok;
}

std::string CSettings::LoadDvdFolder(const std::string& fallback) const {
    return ReadProfileString(file_, kSection, "DvdFolder", fallback);
}

bool CSettings::SaveDvdFolder(const std::string& folder) {
    return WriteProfileText(kSection, "DvdFolder", folder, file_) != 0;
}

}  // namespace lumivale
