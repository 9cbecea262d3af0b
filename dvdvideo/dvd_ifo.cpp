#include "dvdvideo/dvd_ifo.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_io.h"
#include "core/diag_log.h"
#include "core/media_time.h"
#include "core/regular_file.h"
#include "core/ui_text.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ifo_reader.h"

namespace lumivale {

namespace {

constexpr size_t kVmgiSectors = kVmgiLastSector + 1;

std::string VtsName(int titleSet, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_0.%s", titleSet, ext);
    return name;
}

}  // namespace

int CDVDIFO::Fail(EDvdError code, const std::string& detail, const std::string& reason) {
    if (!error_) error_ = {code, detail, reason};
    Log("DVD table of contents: %s %s", DvdErrorName(code), detail.c_str());
    return 0;
}

CDVDIFO::EScan CDVDIFO::ScanTitleSet(int i) {
    const std::string path = folder_ + VtsName(i + 1, "IFO");
    std::vector<uint8_t> bytes;
    std::string why;
    if (::access(path.c_str(), F_OK) != 0) return EScan::kMissing;
    if (!ReadIfoFile(path, bytes, why)) return EScan::kDamaged;
    IfoTitleSet titleSet;
    if (!ParseTitleSet(bytes, titleSet, why)) return EScan::kDamaged;
    if (!TitleSetVobsHoldCells(folder_, i + 1, titleSet, why)) return EScan::kDamaged;
    vtsSectors_[size_t(i)] = titleSet.lastSector + 1;
    vtsAttributes_[size_t(i)] = titleSet.attributes;
    chapterCount_[size_t(i)] = titleSet.chaptersPerTitle.front();

    // Our own title sets end with "call title menu"; make the call name this
    // title so that the menu chain continues with the next one.
    const IfoProgramChain& chain = titleSet.programChains.front();
    if (chain.postCommands.size() >= kTitleSetPostCommands.size()) {
        bool ours = true;
        for (size_t k = 0; k < kTitleSetPostCommands.size(); ++k)
            if (k != kPostCommandTitleByte && chain.postCommands[k] != kTitleSetPostCommands[k]) ours = false;
        const uint8_t title = uint8_t(i + 1);
        if (ours && chain.postCommands[kPostCommandTitleByte] != title) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            const bool written =
                fd >= 0 && ::pwrite(fd, &title, 1, off_t(chain.postCommandsFileOffset + kPostCommandTitleByte)) == 1;
            if (fd >= 0 && ::close(fd) != 0) Fail(EDvdError::kCannotWrite, path);
            else if (!written) Fail(EDvdError::kCannotWrite, path);
        }
    }
    return EScan::kFound;
}

void CDVDIFO::SetMenu(const MenuDomain& menu) {
    menu_ = CMenuTables{};
    menu_.pgciUt = MakeMenuPgciUt(menu);
    menu_.cellAddresses = MakeMenuCellAddresses(menu);
    menu_.vobuMap = MakeMenuVobuMap(menu);
    std::vector<uint8_t> mat(MENU_ATTR::END, 0);
    PutMenuAttributes(mat.data(), menu);
    std::copy(mat.begin() + MENU_ATTR::VIDEO, mat.end(), menu_.attributes.begin());
    menu_.vobSectors = menu.vobSectors;
    menuGiven_ = true;
}

// A menu is ours when its tables lie from sector 2 on in the order this
// writer puts them (program chains, cell addresses, VOBU map, then VTS_ATRT)
// and its VOB is as long as the table says.
void CDVDIFO::KeepExistingMenu() {
    menu_ = CMenuTables{};
    std::vector<uint8_t> old;
    std::string why;
    const std::string vob = folder_ + "VIDEO_TS.VOB";
    if (::access(vob.c_str(), F_OK) != 0 || !ReadIfoFile(folder_ + "VIDEO_TS.IFO", old, why)) return;
    if (old.size() < kVmgiSectors * kSectorSize) return;
    const uint8_t* mat = old.data();
    if (std::memcmp(mat + VMGI_MAT::VMG_IDENTIFIER, "DVDVIDEO-VMG", 12) != 0) return;
    const uint32_t vobStart = Get(mat, VMGI_MAT::VMGM_VOBS);
    const uint32_t ut = Get(mat, VMGI_MAT::VMGM_PGCI_UT);
    const uint32_t cadt = Get(mat, VMGI_MAT::VMGM_C_ADT);
    const uint32_t admap = Get(mat, VMGI_MAT::VMGM_VOBU_ADMAP);
    const uint32_t atrt = Get(mat, VMGI_MAT::VTS_ATRT);
    const uint32_t last = Get(mat, VMGI_MAT::VMG_LAST_SECTOR);
    if (vobStart != kVmgiSectors || ut != 2 || !(ut < cadt && cadt < admap && admap < atrt && atrt < kVmgiSectors))
        return;
    if (last + 1 <= 2 * kVmgiSectors) return;
    const uint32_t vobSectors = last + 1 - 2 * uint32_t(kVmgiSectors);
    struct stat st {};
    if (::stat(vob.c_str(), &st) != 0 || uint64_t(st.st_size) != uint64_t(vobSectors) * kSectorSize) return;
    auto sectors = [&](uint32_t from, uint32_t to) {
        return std::vector<uint8_t>(old.begin() + long(from) * kSectorSize, old.begin() + long(to) * kSectorSize);
    };
    menu_.pgciUt = sectors(ut, cadt);
    menu_.cellAddresses = sectors(cadt, admap);
    menu_.vobuMap = sectors(admap, atrt);
    std::copy(mat + MENU_ATTR::VIDEO, mat + MENU_ATTR::END, menu_.attributes.begin());
    menu_.vobSectors = vobSectors;
}

int CDVDIFO::CopyFile(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return 1;  // nothing to back up
    // Written beside and renamed: a copy cut short never replaces a good one.
    const std::string partial = to + ".part";
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return Fail(EDvdError::kCannotWrite, to);
    }
    uint8_t buf[kSectorSize];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
    ok = !std::ferror(in) && ok;
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (ok && std::rename(partial.c_str(), to.c_str()) != 0) ok = false;
    if (!ok) std::remove(partial.c_str());
    return ok ? 1 : Fail(EDvdError::kCannotWrite, to);
}

int CDVDIFO::CopyToBackup() {
    for (int i = 0; i < titleSetCount_; ++i)
        if (!CopyFile(folder_ + VtsName(i + 1, "IFO"), folder_ + VtsName(i + 1, "BUP"))) return 0;
    return CopyFile(folder_ + "VIDEO_TS.IFO", folder_ + "VIDEO_TS.BUP");
}

// Jumps of the video manager's first play.
namespace {
constexpr uint8_t kJumpTitle1[8] = {0x30, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
}  // namespace

void CDVDIFO::WriteHiddenTitleMenu(uint8_t* ut) const {
    PutBE16(ut, 0, 1);
    PutBE32(ut, 4, 0x43B);
    ut[8] = 'e';
    ut[9] = 'n';
    ut[11] = 0x80;
    PutBE32(ut, 12, 0x10);
    uint8_t* lu = ut + 0x10;
    PutBE16(lu, 0, 1);
    PutBE32(lu, 4, 0x42B);
    lu[8] = 0x82;
    PutBE32(lu, 12, 0x10);
    uint8_t* menu = lu + 0x10;
    menu[PGC::PLAYBACK_TIME + 3] = 0xC0;
    Put(menu, PGC::COMMAND_TBL_OFFSET, PGC::SIZE);
    uint8_t* menuCmd = menu + PGC::SIZE;
    Put(menuCmd, PGC_COMMAND_TBL::NR_OF_PRE, 101);
    Put(menuCmd, PGC_COMMAND_TBL::LAST_BYTE, 0x32F);
    uint8_t* c = menuCmd + PGC_COMMAND_TBL::COMMANDS;
    // Each pair is "GPRM1 = k; if GPRM0 == GPRM1 jump to title k + 1", GPRM0
    // holding the title that has just ended (set by its post commands). The
    // jump is written only for titles the folder has: after the last title the
    // pair is "GPRM1 = k; nop", the chain runs on to its exit and play stops.
    // A player asked to jump to a missing title has no defined behaviour.
    for (int k = 0; k < 50; ++k, c += 16) {
        const bool titleExists = k + 1 <= titleSetCount_;
        const uint8_t pair[16] = {0x53, 0x00, 0x00, uint8_t(k), 0x00, 0x01, 0x00, 0x00,
                                  uint8_t(titleExists ? 0x30 : 0x00), uint8_t(titleExists ? 0x22 : 0x00),
                                  0x00, 0x00, 0x00, uint8_t(titleExists ? k + 1 : 0x00), 0x00,
                                  uint8_t(titleExists ? 0x01 : 0x00)};
        std::memcpy(c, pair, sizeof pair);
    }
    static const uint8_t kExit[8] = {0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(c, kExit, sizeof kExit);
}

int CDVDIFO::WriteVideoManager(const std::string& folder) {
    error_ = CDvdError{};
    folder_ = folder;
    if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\' && folder_.back() != ':')
        folder_ += '/';
    titleSetCount_ = 0;
    while (titleSetCount_ < kMaxTitleSets) {
        const EScan scan = ScanTitleSet(titleSetCount_);
        if (scan == EScan::kMissing) break;
        if (scan == EScan::kDamaged) {
            // Dropping keeps the title sets before the damaged one; when that
            // is the first, there is nothing to keep, and that is said.
            if (dropDamaged_ && titleSetCount_ > 0) break;
            return Fail(EDvdError::kDamagedTitleSet, folder_ + VtsName(titleSetCount_ + 1, "IFO"));
        }
        ++titleSetCount_;
    }
    if (error_) return 0;
    if (titleSetCount_ == 0) return Fail(EDvdError::kNoTitleSet, folder);
    if (!menuGiven_) KeepExistingMenu();
    const bool menu = HasMenu();

    const size_t n = size_t(titleSetCount_);
    std::vector<uint8_t> vmg(kVmgiSectors * kSectorSize, 0);
    uint8_t* mat = vmg.data();
    std::memcpy(mat + VMGI_MAT::VMG_IDENTIFIER, "DVDVIDEO-VMG", 12);
    const uint32_t vmgLastSector = menu ? 2 * uint32_t(kVmgiSectors) + menu_.vobSectors - 1 : kVmgLastSector;
    Put(mat, VMGI_MAT::VMG_LAST_SECTOR, vmgLastSector);
    Put(mat, VMGI_MAT::VMGI_LAST_SECTOR, kVmgiLastSector);
    Put(mat, VMGI_MAT::SPECIFICATION_VERSION, 0x0011);
    Put(mat, VMGI_MAT::VMG_NR_OF_VOLUMES, 1);
    Put(mat, VMGI_MAT::VMG_THIS_VOLUME_NR, 1);
    mat[VMGI_MAT::DISC_SIDE] = 1;
    Put(mat, VMGI_MAT::VMG_NR_OF_TITLE_SETS, uint32_t(n));
    Put(mat, VMGI_MAT::VMGI_LAST_BYTE, 0x4FB);
    Put(mat, VMGI_MAT::FIRST_PLAY_PGC, 0x400);
    Put(mat, VMGI_MAT::TT_SRPT, 1);
    Put(mat, VMGI_MAT::VMGM_PGCI_UT, 2);
    uint32_t atrtSector = 3;
    if (menu) {
        const uint32_t utSectors = uint32_t(menu_.pgciUt.size() / kSectorSize);
        const uint32_t cadtSectors = uint32_t(menu_.cellAddresses.size() / kSectorSize);
        const uint32_t mapSectors = uint32_t(menu_.vobuMap.size() / kSectorSize);
        atrtSector = 2 + utSectors + cadtSectors + mapSectors;
        const size_t atrtSectors = (780 * n + 8 + kSectorSize - 1) / kSectorSize;
        if (atrtSector + atrtSectors > kVmgiSectors) return Fail(EDvdError::kTooManyVobus, folder_ + "VIDEO_TS.VOB");
        Put(mat, VMGI_MAT::VMGM_VOBS, uint32_t(kVmgiSectors));
        Put(mat, VMGI_MAT::VMGM_C_ADT, 2 + utSectors);
        Put(mat, VMGI_MAT::VMGM_VOBU_ADMAP, 2 + utSectors + cadtSectors);
        std::copy(menu_.attributes.begin(), menu_.attributes.end(), mat + MENU_ATTR::VIDEO);
        uint8_t* at = vmg.data() + 2 * kSectorSize;
        at = std::copy(menu_.pgciUt.begin(), menu_.pgciUt.end(), at);
        at = std::copy(menu_.cellAddresses.begin(), menu_.cellAddresses.end(), at);
        std::copy(menu_.vobuMap.begin(), menu_.vobuMap.end(), at);
    }
    Put(mat, VMGI_MAT::VTS_ATRT, atrtSector);
    // First-play chain: jump to title 1, or show the title menu.
    uint8_t* fp = mat + 0x400;
    fp[PGC::PLAYBACK_TIME + 3] = 0xC0;
    Put(fp, PGC::COMMAND_TBL_OFFSET, PGC::SIZE);
    uint8_t* fpCmd = fp + PGC::SIZE;
    Put(fpCmd, PGC_COMMAND_TBL::NR_OF_PRE, 1);
    Put(fpCmd, PGC_COMMAND_TBL::LAST_BYTE, 0x0F);
    std::memcpy(fpCmd + PGC_COMMAND_TBL::COMMANDS, menu ? kJumpTitleMenu.data() : kJumpTitle1, 8);

    // TT_SRPT: one title per title set.
    uint8_t* tt = vmg.data() + kSectorSize;
    Put(tt, TT_SRPT::NR_OF_SRPTS, uint32_t(n));
    Put(tt, TT_SRPT::LAST_BYTE, uint32_t(12 * n + 7));
    uint32_t start = vmgLastSector + 1;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* e = tt + TT_SRPT::TITLES + TT_SRPT::TITLE_SIZE * i;
        e[TT_SRPT::PB_TY] = 0x14;
        e[TT_SRPT::NR_OF_ANGLES] = 1;
        Put(e, TT_SRPT::NR_OF_PTTS, uint32_t(chapterCount_[i]));
        e[TT_SRPT::TITLE_SET_NR] = uint8_t(i + 1);
        e[TT_SRPT::VTS_TTN] = 1;
        Put(e, TT_SRPT::TITLE_SET_SECTOR, start);
        start += vtsSectors_[i];
    }

    // VMGM_PGCI_UT: one language unit with a title-menu chain that plays the
    // titles one after another.
    if (!menu) WriteHiddenTitleMenu(vmg.data() + 2 * kSectorSize);

    // VTS_ATRT: each title set's attributes.
    uint8_t* atrt = vmg.data() + atrtSector * kSectorSize;
    PutBE16(atrt, 0, uint32_t(n));
    PutBE32(atrt, 4, uint32_t(780 * n + 7));
    for (size_t i = 0; i < n; ++i) {
        const size_t offset = 4 * n + 8 + kVtsAtrtEntrySize * i;
        PutBE32(atrt, 8 + 4 * i, uint32_t(offset));
        PutBE32(atrt, offset, 0x307);
        std::memcpy(atrt + offset + 8, vtsAttributes_[i].data(), VTSI_MAT::ATTRIBUTES_SIZE);
    }

    // Written beside and renamed: a full disk or a signal midway leaves the
    // earlier table of contents in place.
    const std::string path = folder_ + "VIDEO_TS.IFO";
    if (!ReplaceFileWith(path, vmg.data(), vmg.size())) return Fail(EDvdError::kCannotWrite, path);
    return CopyToBackup();
}

}  // namespace lumivale
