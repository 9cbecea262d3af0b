#include "authoring/fix_toc.h"

#include <filesystem>

#include "authoring/disc_menu.h"
#include "authoring/messages.h"
#include "dvdvideo/dvd_ifo.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ifo_reader.h"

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

// How many title sets the folder's VIDEO_TS.IFO lists now (0 when it cannot
// be read).
int ListedTitleSets(const std::string& videoTs) {
    std::vector<uint8_t> bytes;
    std::string why;
    IfoVideoManager vmg;
    if (!ReadIfoFile((std::filesystem::path(videoTs) / "VIDEO_TS.IFO").string(), bytes, why) ||
        !ParseVideoManager(bytes, vmg, why))
        return 0;
    return vmg.titleSetCount;
}

// The menu's settings as the first title set shows them: its standard, its
// aspect and whether its sound is compressed.
CDVDParams MenuParamsOfFolder(const std::string& videoTs) {
    CDVDParams params;
    std::vector<uint8_t> bytes;
    std::string why;
    IfoTitleSet titleSet;
    if (!ReadIfoFile((std::filesystem::path(videoTs) / "VTS_01_0.IFO").string(), bytes, why) ||
        !ParseTitleSet(bytes, titleSet, why))
        return params;
    params.tvStandard = titleSet.frameRate == 25 ? 1 : 0;
    params.aspectCode = titleSet.wide ? 3 : 2;
    // Coding mode in the top bits of the first audio stream's attributes: 4 is LPCM.
    const uint8_t audioMode = titleSet.attributes[VTSI_MAT::VTS_AUDIO_ATTR - VTSI_MAT::ATTRIBUTES] >> 5;
    params.compressAudio = audioMode == 4 ? 0 : 1;
    return params;
}
}  // namespace

bool FixTableOfContents(const std::string& folder, bool dropDamaged, int& titleSets, std::string& error) {
    const std::string videoTs = TitleSetFolder(folder);
    const int listedBefore = ListedTitleSets(videoTs);
    CDVDIFO vmg;
    vmg.SetDropDamaged(dropDamaged);
    if (!vmg.WriteVideoManager(videoTs)) {
        error = DvdErrorText(vmg.Error());
        return false;
    }
    titleSets = vmg.TitleSetCount();
    // A kept title menu has a button for each title it was made with: when
    // title sets were dropped or added since, it is made again for the titles
    // there are now, so that no button leads to a title that is not there.
    if (vmg.HasMenu() && listedBefore != titleSets &&
        !MakeDiscMenu(videoTs, MenuParamsOfFolder(videoTs), {}, error))
        return false;
    return true;
}

}  // namespace lumivale
