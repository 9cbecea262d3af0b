#pragma once
// CDVDIFO rebuilds VIDEO_TS.IFO from every title set of a VIDEO_TS folder
// (VTS_01, VTS_02, ... up to the first one missing) and refreshes all backup
// copies (.BUP). A build runs it after every title set; "fix-toc" runs it on
// a folder of existing title sets.

#include "dvdvideo/dvd_error.h"
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dvdvideo/menu_domain.h"

namespace lumivale {

class CDVDIFO {
public:
    static constexpr int kMaxTitleSets = 99;

    // Non-zero on success; 0 when no title set is found or a file cannot be
    // written (Error names it).
    int WriteVideoManager(const std::string& folder);
    // A title-set IFO that is there but damaged fails the rewrite (naming
    // it), unless damaged title sets are dropped: then the table lists the
    // title sets before it.
    void SetDropDamaged(bool drop) { dropDamaged_ = drop; }
    // The title menu of the video manager, its VOB (VIDEO_TS.VOB) already
    // written: first play then shows it. Without one, a menu that the folder
    // already has (its VIDEO_TS.VOB and the menu tables of the VIDEO_TS.IFO
    // written with it) is kept; a folder without one gets the menu-less
    // chain that plays the titles in order.
    void SetMenu(const MenuDomain& menu);
    // Why the last call failed (the first failure is kept).
    const CDvdError& Error() const { return error_; }
    int TitleSetCount() const { return titleSetCount_; }
    // Whether the last rewrite wrote a title menu.
    bool HasMenu() const { return !menu_.pgciUt.empty(); }

private:
    enum class EScan { kFound, kMissing, kDamaged };
    // Reads VTS_nn_0.IFO of title set i + 1.
    EScan ScanTitleSet(int i);
    int CopyToBackup();
    int CopyFile(const std::string& from, const std::string& to);
    int Fail(EDvdError code, const std::string& detail = {}, const std::string& reason = {});
    // The menu tables of the VIDEO_TS.IFO in the folder, when it has a menu
    // whose VOB is there.
    void KeepExistingMenu();
    // The menu-less disc's title-menu chain, at VMGM_PGCI_UT.
    void WriteHiddenTitleMenu(uint8_t* ut) const;

    // The video manager's menu tables as they go into VIDEO_TS.IFO.
    struct CMenuTables {
        std::vector<uint8_t> pgciUt, cellAddresses, vobuMap;
        std::array<uint8_t, 0x5C> attributes{};  // MENU_ATTR::VIDEO up to MENU_ATTR::END
        uint32_t vobSectors = 0;
    };
    CMenuTables menu_;
    bool menuGiven_ = false;

    std::string folder_;
    int titleSetCount_ = 0;
    std::array<uint32_t, kMaxTitleSets> vtsSectors_{};
    std::array<int, kMaxTitleSets> chapterCount_{};
    std::array<std::array<uint8_t, 0x300>, kMaxTitleSets> vtsAttributes_{};
    CDvdError error_;
    bool dropDamaged_ = false;
};

}  // namespace lumivale
