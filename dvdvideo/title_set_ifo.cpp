// The bytes of VTS_nn_0.IFO (and its backup .BUP) from the record of the
// title set the multiplexer has written.

#include "dvdvideo/title_set_ifo.h"

#include <algorithm>
#include <cstring>

#include "core/byte_io.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/menu_domain.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {

namespace {
// Rounds up to sectors; 0 bytes give 0 sectors.
uint32_t SectorsFor(size_t bytes) { return uint32_t((bytes + kSectorSize - 1) / kSectorSize); }
}  // namespace

// Lays the IFO out as sector 0 VTSI_MAT, sector 1 VTS_PTT_SRPT, then the PGCIT, time map, cell
// address table and VOBU map, each starting on a sector. Each cell becomes one program and one
// chapter of the single title. r.cells and r.vobus must not be empty, every cell's lastVobu must
// index r.vobus, and the cell count is stored in single bytes.
std::vector<uint8_t> MakeTitleSetIfo(const TitleSetRecord& r) {
    const size_t cellCount = r.cells.size();
    const size_t navCount = r.vobus.size();
    const bool haveAudio = r.haveAudio;

    // Program chain table.
    const size_t programMapOffset = 0x104;
    // The program map has one byte per cell, padded to even: 3 cells give 4 bytes and put cell
    // playback at 0x108. programMapOffset must not fall before PGC::SIZE + 0x18, the end of the
    // command table written below.
    const size_t cellPlaybackOffset = programMapOffset + ((cellCount + 1) & ~size_t(1));
    const size_t cellPositionOffset = cellPlaybackOffset + CELL_PLAYBACK::SIZE * cellCount;
    const size_t pgcStart = 0x10;
    // pgcStart leaves room for the PGCIT header and its one search pointer; the chain ends with 4
    // cell position bytes per cell.
    const size_t pgcitBytes = pgcStart + cellPositionOffset + 4 * cellCount;
    const uint32_t pgcitSectors = SectorsFor(pgcitBytes);

    // One time-map entry for every whole second inside the title (a 30.0 s
    // title has entries for 1 s to 29 s).
    const uint32_t titleTicks = r.cells.back().endPts - r.cells.front().startPts;
    // Example: 30.5 s is 2 745 000 ticks, and 2 744 999 / 90000 gives 30 entries; a title of 1 s
    // or less has none.
    const uint32_t entries = titleTicks > 0 ? (titleTicks - 1) / 90000 : 0;
    // The 12-byte VTS_TMAPTI header and the map's 4-byte header come first, then 4 bytes per
    // entry: 29 entries end at 0x0F + 116 = 0x83.
    const uint32_t tmapLastByte = 0x0F + 4 * entries;
    const uint32_t tmapSectors = (tmapLastByte + 1 + 2047) / 2048;
    // 8 header bytes plus 12 per cell, rounded up: (12n + 8 + 2047) / 2048.
    const uint32_t cadtSectors = uint32_t((12 * cellCount + 2055) / 2048);
    // 4 header bytes plus 4 per VOBU.
    const uint32_t admapSectors = SectorsFor(4 * navCount + 4);
    // The 2 are the VTSI_MAT and VTS_PTT_SRPT sectors.
    const uint32_t ifoSectors = 2 + pgcitSectors + tmapSectors + cadtSectors + admapSectors;

    std::vector<uint8_t> ifo(size_t(ifoSectors) * kSectorSize, 0);
    uint8_t* mat = ifo.data();
    std::memcpy(mat + VTSI_MAT::VTS_IDENTIFIER, "DVDVIDEO-VTS", 12);
    // The title set spans the IFO, the title VOB and the backup copy of the IFO: 5 IFO sectors and
    // a 1000-sector VOB put the last sector at 1009.
    Put(mat, VTSI_MAT::VTS_LAST_SECTOR, 2 * ifoSectors + r.vobSectors - 1);
    Put(mat, VTSI_MAT::VTSI_LAST_SECTOR, ifoSectors - 1);
    Put(mat, VTSI_MAT::SPECIFICATION_VERSION, 0x0011);
    Put(mat, VTSI_MAT::VTSI_LAST_BYTE, 0x7FF);
    // There is no menu VOB yet, so the title VOB starts right after the IFO; WithTitleSetMenus
    // moves it.
    Put(mat, VTSI_MAT::VTSTT_VOBS, ifoSectors);
    Put(mat, VTSI_MAT::VTS_PTT_SRPT, 1);
    Put(mat, VTSI_MAT::VTS_PGCIT, 2);
    Put(mat, VTSI_MAT::VTS_TMAPT, 2 + pgcitSectors);
    Put(mat, VTSI_MAT::VTS_C_ADT, 2 + pgcitSectors + tmapSectors);
    Put(mat, VTSI_MAT::VTS_VOBU_ADMAP, 2 + pgcitSectors + tmapSectors + cadtSectors);
    PutBits(mat, VTSI_MAT::VIDEO_MPEG_VERSION, 1);
    PutBits(mat, VTSI_MAT::VIDEO_STANDARD, r.framesPerSecond == 25 ? 1 : 0);
    // 16:9 pictures may be shown both ways on a 4:3 set; 4:3 ones as they are.
    PutBits(mat, VTSI_MAT::VIDEO_ASPECT, r.wide ? 3 : 0);
    PutBits(mat, VTSI_MAT::VIDEO_PERMITTED_DISPLAY, r.wide ? 0 : 3);
    PutBits(mat, VTSI_MAT::VIDEO_PICTURE_SIZE, unsigned(r.resolutionClass) & 3);
    if (haveAudio) {
        mat[VTSI_MAT::NR_OF_VTS_AUDIO_STREAMS] = 1;
        std::copy(r.audio.bytes.begin(), r.audio.bytes.end(), mat + VTSI_MAT::VTS_AUDIO_ATTR);
        // A language goes in only as exactly two letters, the form DvdLanguageCode returns;
        // otherwise type and code stay zero.
        if (r.audioLanguage.size() == 2) {
            PutBits(mat, VTSI_MAT::AUDIO_LANGUAGE_TYPE, 1);
            std::copy(r.audioLanguage.begin(), r.audioLanguage.end(), mat + VTSI_MAT::AUDIO_LANGUAGE_CODE);
        }
    }
    if (r.subpicture) {
        mat[VTSI_MAT::NR_OF_VTS_SUBP_STREAMS] = 1;
        if (r.subpictureLanguage.size() == 2) {
            PutBits(mat, VTSI_MAT::SUBP_LANGUAGE_TYPE, 1);
            std::copy(r.subpictureLanguage.begin(), r.subpictureLanguage.end(),
                      mat + VTSI_MAT::SUBP_LANGUAGE_CODE);
        }
    }
    // VTS_PTT_SRPT: one title whose chapters are the programs.
    uint8_t* ptt = ifo.data() + kSectorSize;
    Put(ptt, VTS_PTT_SRPT::NR_OF_SRPTS, 1);
    // 12 bytes of header and title offset, then 4 bytes per chapter: 3 chapters end at byte 23.
    Put(ptt, VTS_PTT_SRPT::LAST_BYTE, uint32_t(4 * cellCount + 11));
    Put(ptt, VTS_PTT_SRPT::TITLE_OFFSET, 0x0C);
    for (size_t i = 0; i < cellCount; ++i) {
        uint8_t* chapter = ptt + 0x0C + VTS_PTT_SRPT::PTT_SIZE * i;
        // Chapter i + 1 is program i + 1 of PGC 1.
        Put(chapter, VTS_PTT_SRPT::PTT_PGCN, 1);
        Put(chapter, VTS_PTT_SRPT::PTT_PGN, uint32_t(i + 1));
    }

    // VTS_PGCIT with the title's one program chain.
    uint8_t* pgcit = ifo.data() + 2 * kSectorSize;
    Put(pgcit, VTS_PGCIT::NR_OF_PGCI_SRP, 1);
    Put(pgcit, VTS_PGCIT::LAST_BYTE, uint32_t(pgcitBytes - 1));
    // Written as 32 bits, so kEntryTitle1 fills the category byte and the three after it.
    PutBE32(pgcit, VTS_PGCIT::SRP + VTS_PGCIT::SRP_CATEGORY, VTS_PGCIT::kEntryTitle1);
    PutBE32(pgcit, VTS_PGCIT::SRP + VTS_PGCIT::SRP_PGC_START, uint32_t(pgcStart));
    uint8_t* pgc = pgcit + pgcStart;
    pgc[PGC::NR_OF_PROGRAMS] = uint8_t(cellCount);
    pgc[PGC::NR_OF_CELLS] = uint8_t(cellCount);
    PutBcdTime(pgc + PGC::PLAYBACK_TIME, titleTicks, r.framesPerSecond);
    if (haveAudio) Put(pgc, PGC::AUDIO_CONTROL, 0x8000);
    if (r.subpicture) Put(pgc, PGC::SUBP_CONTROL, 0x80000000);
    for (size_t i = 0; i < 16; ++i) PutBE32(pgc, PGC::PALETTE + 4 * i, r.palette[i] & 0xFFFFFF);
    Put(pgc, PGC::COMMAND_TBL_OFFSET, PGC::SIZE);
    Put(pgc, PGC::PROGRAM_MAP_OFFSET, uint32_t(programMapOffset));
    Put(pgc, PGC::CELL_PLAYBACK_OFFSET, uint32_t(cellPlaybackOffset));
    Put(pgc, PGC::CELL_POSITION_OFFSET, uint32_t(cellPositionOffset));
    uint8_t* cmd = pgc + PGC::SIZE;
    // 0x17 is the last of 0x18 bytes: the table header plus two 8-byte commands, which
    // kTitleSetPostCommands must fill exactly.
    Put(cmd, PGC_COMMAND_TBL::NR_OF_POST, 2);
    Put(cmd, PGC_COMMAND_TBL::LAST_BYTE, 0x17);
    std::memcpy(cmd + PGC_COMMAND_TBL::COMMANDS, kTitleSetPostCommands.data(), kTitleSetPostCommands.size());
    for (size_t i = 0; i < cellCount; ++i) {
        const CCELL& c = r.cells[i];
        pgc[programMapOffset + i] = uint8_t(i + 1);
        uint8_t* cp = pgc + cellPlaybackOffset + CELL_PLAYBACK::SIZE * i;
        cp[CELL_PLAYBACK::CATEGORY] = i == 0 ? 0x02 : 0x08;
        PutBcdTime(cp + CELL_PLAYBACK::PLAYBACK_TIME, c.endPts - c.startPts, r.framesPerSecond);
        Put(cp, CELL_PLAYBACK::FIRST_SECTOR, uint32_t(c.firstSector));
        // The last VOBU's start sector is looked up in the VOBU list through the cell's lastVobu
        // index.
        Put(cp, CELL_PLAYBACK::LAST_VOBU_START_SECTOR, r.vobus[size_t(c.lastVobu)].sector);
        Put(cp, CELL_PLAYBACK::LAST_SECTOR, uint32_t(c.lastSector));
        uint8_t* pos = pgc + cellPositionOffset + CELL_POSITION::SIZE * i;
        Put(pos, CELL_POSITION::VOB_ID, 1);
        // Cell ids run from 1 to n in VOB 1, the same as in the C_ADT entries below.
        pos[CELL_POSITION::CELL_ID] = uint8_t(i + 1);
    }

    // VTS_TMAPTI: one entry per second, each the VOBU playing at that time.
    uint8_t* tmap = ifo.data() + size_t(2 + pgcitSectors) * kSectorSize;
    Put(tmap, VTS_TMAPTI::NR_OF_TMAPS, 1);
    Put(tmap, VTS_TMAPTI::TMAP_OFFSET, 0x0C);
    Put(tmap, VTS_TMAPTI::LAST_BYTE, tmapLastByte);
    uint8_t* map = tmap + 0x0C;
    if (entries > 0) {
        map[VTS_TMAPTI::TMAP_TIME_UNIT] = 1;
        Put(map, VTS_TMAPTI::TMAP_NR_OF_ENTRIES, entries);
        const uint32_t start = r.cells.front().startPts;
        size_t idx = 0;
        size_t previousIdx = 0;
        // idx only moves forward; for second s it ends on the last VOBU starting strictly before s
        // seconds from the title's start. With VOBUs at 0, 0.5 and 1.0 s, second 1 maps to the one
        // at 0.5 s, since 90000 is not below 90000.
        for (uint32_t s = 1; s <= entries; ++s) {
            while (idx + 1 < navCount &&
                   r.vobus[idx + 1].startPts - start < uint64_t(s) * 90000)
                ++idx;
            uint8_t* entry = map + VTS_TMAPTI::TMAP_ENTRIES + VTS_TMAPTI::ENTRY_SIZE * size_t(s - 1);
            PutBE32(entry, 0, r.vobus[idx].sector);
            // When the cell changes between the previous entry and this one, the previous entry
            // gets the discontinuity flag, ORed into its first byte, the top byte of its sector
            // number.
            if (s > 1 && r.vobus[idx].cellId != r.vobus[previousIdx].cellId)
                entry[-int(VTS_TMAPTI::ENTRY_SIZE)] |= VTS_TMAPTI::kDiscontinuity;
            previousIdx = idx;
        }
    }

    // VTS_C_ADT.
    uint8_t* cadt = tmap + size_t(tmapSectors) * kSectorSize;
    Put(cadt, C_ADT::NR_OF_VOBS, 1);
    Put(cadt, C_ADT::LAST_BYTE, uint32_t(C_ADT::ENTRY_SIZE * cellCount + C_ADT::ENTRIES - 1));
    // Same cell ids and sectors as the cell playback table: one VOB, cells 1 to n.
    for (size_t i = 0; i < cellCount; ++i) {
        uint8_t* e = cadt + C_ADT::ENTRIES + C_ADT::ENTRY_SIZE * i;
        Put(e, C_ADT::VOB_ID, 1);
        e[C_ADT::CELL_ID] = uint8_t(i + 1);
        Put(e, C_ADT::START_SECTOR, uint32_t(r.cells[i].firstSector));
        Put(e, C_ADT::LAST_SECTOR, uint32_t(r.cells[i].lastSector));
    }

    // VTS_VOBU_ADMAP.
    uint8_t* admap = cadt + size_t(cadtSectors) * kSectorSize;
    // 4 header bytes plus 4 per VOBU, less one.
    Put(admap, VOBU_ADMAP::LAST_BYTE, uint32_t(VOBU_ADMAP::ENTRY_SIZE * navCount + VOBU_ADMAP::ENTRIES - 1));
    for (size_t i = 0; i < navCount; ++i)
        PutBE32(admap, VOBU_ADMAP::ENTRIES + VOBU_ADMAP::ENTRY_SIZE * i, r.vobus[i].sector);

    // With menus, the tables built here are copied and the menu tables are appended behind them.
    return r.menus ? WithTitleSetMenus(ifo, *r.menus) : ifo;
}

// Keeps the sectors before the old VTSM_PGCI_UT, or the whole IFO when it has none, so it can be
// applied again to an IFO that already has menus; the new menu tables follow, and every sector
// field is set anew.
std::vector<uint8_t> WithTitleSetMenus(const std::vector<uint8_t>& old, const MenuDomain& menus) {
    const uint8_t* oldMat = old.data();
    // The tables up to the menus' (or all of them), and the title VOB's size.
    const uint32_t oldIfoSectors = Get(oldMat, VTSI_MAT::VTSI_LAST_SECTOR) + 1;
    const uint32_t oldMenus = Get(oldMat, VTSI_MAT::VTSM_PGCI_UT);
    const uint32_t tablesSectors = oldMenus > 0 && oldMenus < oldIfoSectors ? oldMenus : oldIfoSectors;
    // The last sector counts 2 IFOs, the menu VOB and the title VOB, and VTSTT_VOBS is one IFO
    // plus the menu VOB, so the difference less one IFO is the title VOB: 7 IFO, 20 menu and 1000
    // title sectors give 1034 - 27 - 7 = 1000.
    const uint32_t titleVobSectors =
        Get(oldMat, VTSI_MAT::VTS_LAST_SECTOR) + 1 - Get(oldMat, VTSI_MAT::VTSTT_VOBS) - oldIfoSectors;

    const std::vector<uint8_t> ut = MakeMenuPgciUt(menus);
    std::vector<uint8_t> cadt, map;
    if (menus.vobSectors > 0) {
        cadt = MakeMenuCellAddresses(menus);
        map = MakeMenuVobuMap(menus);
    }
    // ut, cadt and map are each whole sectors, so their sum converts exactly.
    const uint32_t ifoSectors = tablesSectors + SectorsFor(ut.size() + cadt.size() + map.size());
    std::vector<uint8_t> ifo(old.begin(), old.begin() + long(tablesSectors) * kSectorSize);
    ifo.insert(ifo.end(), ut.begin(), ut.end());
    ifo.insert(ifo.end(), cadt.begin(), cadt.end());
    ifo.insert(ifo.end(), map.begin(), map.end());
    uint8_t* mat = ifo.data();
    // Cleared so that a domain without a VOB, whose attributes are not written, leaves no earlier
    // ones behind.
    std::fill(mat + MENU_ATTR::VIDEO, mat + MENU_ATTR::END, 0);
    // Zeroed first and set below only when a menu VOB exists; TitleMenuRootMenu's cell-less chain
    // leaves them zero.
    Put(mat, VTSI_MAT::VTSM_VOBS, 0);
    Put(mat, VTSI_MAT::VTSM_C_ADT, 0);
    Put(mat, VTSI_MAT::VTSM_VOBU_ADMAP, 0);
    Put(mat, VTSI_MAT::VTSM_PGCI_UT, tablesSectors);
    Put(mat, VTSI_MAT::VTSI_LAST_SECTOR, ifoSectors - 1);
    // On the disc: the IFO, the menu VOB, the title VOB, then the backup IFO.
    Put(mat, VTSI_MAT::VTS_LAST_SECTOR, 2 * ifoSectors + menus.vobSectors + titleVobSectors - 1);
    Put(mat, VTSI_MAT::VTSTT_VOBS, ifoSectors + menus.vobSectors);
    if (menus.vobSectors > 0) {
        Put(mat, VTSI_MAT::VTSM_VOBS, ifoSectors);
        // The cell table and the VOBU map follow the language units in the order they were
        // inserted above.
        Put(mat, VTSI_MAT::VTSM_C_ADT, tablesSectors + SectorsFor(ut.size()));
        Put(mat, VTSI_MAT::VTSM_VOBU_ADMAP, tablesSectors + SectorsFor(ut.size() + cadt.size()));
        PutMenuAttributes(mat, menus);
    }
    return ifo;
}

}  // namespace lumivale
