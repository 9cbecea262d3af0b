#include "authoring/fix_toc.h"

#include <filesystem>

#include "authoring/messages.h"
#include "dvdvideo/dvd_ifo.h"

namespace lumivale {

namespace {
// The folder holding the title sets: FOLDER itself, or FOLDER/VIDEO_TS when
// the user named the disc's root folder.
std::string TitleSetFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(fs::path(folder) / "VTS_01_0.IFO", ec)) return folder;
    if (fs::is_directory(fs::path(folder) / "VIDEO_TS", ec)) return (fs::path(folder) / "VIDEO_TS").string();
    return folder;
}
}  // namespace

bool FixTableOfContents(const std::string& folder, bool dropDamaged, int& titleSets, std::string& error) {
    CDVDIFO vmg;
    vmg.SetDropDamaged(dropDamaged);
    if (!vmg.WriteVideoManager(TitleSetFolder(folder))) {
        error = DvdErrorText(vmg.Error());
        return false;
    }
    titleSets = vmg.TitleSetCount();
    return true;
}

}  // namespace lumivale
