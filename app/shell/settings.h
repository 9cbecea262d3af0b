#pragma once
// "Lumivale.ini": the folder last used by each kind of file dialog.

#include <array>
#include <string>

#include "authoring/dvd_choices.h"

namespace lumivale {

enum class FolderKind : int { Photo = 1, PhotoShow = 2, Music = 3, Media = 4, Iso = 5 };

class CSettings {
public:
    explicit CSettings(std::string iniFile);

    // Loads the five remembered folders (empty when never stored).
    void Load();
    // The folder a file dialog of that kind opens in.
    const std::string& Folder(FolderKind kind) const;
    // Stores the folder a dialog of that kind ended in; false when the
    // settings file could not be written.
    bool Remember(FolderKind kind, const std::string& folder);

    const std::string& File() const { return file_; }

    // The DVD settings of the main window and the DVD video folder, as last
    // saved (defaults for what the file lacks; out-of-range values corrected).
    DvdChoices LoadDvdChoices() const;
    bool SaveDvdChoices(const DvdChoices& choices);
    std::string LoadDvdFolder(const std::string& fallback) const;
    bool SaveDvdFolder(const std::string& folder);

private:
    std::string file_;
    std::array<std::string, 5> folders_;
};

// The key of a kind in section "Lumivale": "PhotoDir" ... "ISODir".
const char* FolderKey(FolderKind kind);

}  // namespace lumivale
