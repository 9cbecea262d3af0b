#include "app/shell/settings.h"

#include <utility>

#include "core/profile_text.h"

namespace lumivale {

namespace {
constexpr const char* kSection = "Lumivale";
constexpr const char* kKeys[] = {"PhotoDir", "PhotoShowDir", "MusicDir", "MediaDir", "ISODir"};

size_t Index(FolderKind kind) {
    const int k = static_cast<int>(kind);
    return (k >= 1 && k <= 5) ? static_cast<size_t>(k - 1) : 0;
}
}  // namespace

const char* FolderKey(FolderKind kind) { return kKeys[Index(kind)]; }

CSettings::CSettings(std::string iniFile) : file_(std::move(iniFile)) {}

void CSettings::Load() {
    for (size_t i = 0; i < folders_.size(); ++i)
        folders_[i] = ReadProfileString(file_, kSection, kKeys[i], "");
}

const std::string& CSettings::Folder(FolderKind kind) const { return folders_[Index(kind)]; }

bool CSettings::Remember(FolderKind kind, const std::string& folder) {
    folders_[Index(kind)] = folder;
    return WriteProfileText(kSection, FolderKey(kind), folder, file_) != 0;
}

}  // namespace lumivale
