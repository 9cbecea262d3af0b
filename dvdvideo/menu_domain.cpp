// The tables of a menu domain: its program chains (one language unit), its
// cell addresses and its VOBU map, and the menu attributes of the
// management table.

#include "dvdvideo/menu_domain.h"

#include <algorithm>
#include <cstring>

#include "core/byte_io.h"
#include "core/media_time.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {

namespace {

// Rounds up to whole sectors: one byte past a sector's end takes a second sector, and zero stays
// zero.
size_t WholeSectors(size_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize * kSectorSize; }

// Must match the layout PutChain writes: PGC header, command table, then for a cell a 2-byte
// program map, one cell playback and one cell position entry; MakeMenuPgciUt places chains back to
// back by this size.
size_t ChainBytes(const MenuProgramChain& c) {
    const size_t commands = PGC_COMMAND_TBL::COMMANDS + PGC_COMMAND_TBL::COMMAND_SIZE * c.preCommands.size();
    return PGC::SIZE + commands + (c.hasCell ? 2 + CELL_PLAYBACK::SIZE + CELL_POSITION::SIZE : 0);
}

// Writes into the zero-filled buffer of MakeMenuPgciUt, so every field not set here stays zero;
// the command table always sits right after the PGC header and holds only pre-commands.
void PutChain(uint8_t* pgc, const MenuProgramChain& c, const MenuDomain& d) {
    const size_t commandBytes = PGC_COMMAND_TBL::COMMANDS + PGC_COMMAND_TBL::COMMAND_SIZE * c.preCommands.size();
    Put(pgc, PGC::COMMAND_TBL_OFFSET, PGC::SIZE);
    uint8_t* cmd = pgc + PGC::SIZE;
    Put(cmd, PGC_COMMAND_TBL::NR_OF_PRE, uint32_t(c.preCommands.size()));
    Put(cmd, PGC_COMMAND_TBL::LAST_BYTE, uint32_t(commandBytes - 1));
    for (size_t i = 0; i < c.preCommands.size(); ++i)
        std::memcpy(cmd + PGC_COMMAND_TBL::COMMANDS + PGC_COMMAND_TBL::COMMAND_SIZE * i, c.preCommands[i].data(), 8);
    // A chain of commands only: no programs, no cells, zero offsets to their tables, and a zero
    // playback time whose frame byte still carries 0xC0.
    if (!c.hasCell) {
        pgc[PGC::PLAYBACK_TIME + 3] = 0xC0;
        return;
    }
    pgc[PGC::NR_OF_PROGRAMS] = 1;
    pgc[PGC::NR_OF_CELLS] = 1;
    PutBcdTime(pgc + PGC::PLAYBACK_TIME, c.playbackTicks, d.framesPerSecond());
    if (d.haveAudio) Put(pgc, PGC::AUDIO_CONTROL, 0x8000);
    if (d.subpicture) Put(pgc, PGC::SUBP_CONTROL, 0x80000000);
    // Only the low 24 bits (Y, Cr, Cb) of each palette entry are kept; the top byte stays zero.
    for (size_t i = 0; i < 16; ++i) PutBE32(pgc, PGC::PALETTE + 4 * i, c.palette[i] & 0xFFFFFF);
    // The program map's one entry is given 2 bytes, as ChainBytes counts, so the cell tables after
    // it start at an even offset.
    const size_t programMap = PGC::SIZE + commandBytes;
    const size_t cellPlayback = programMap + 2;
    const size_t cellPosition = cellPlayback + CELL_PLAYBACK::SIZE;
    Put(pgc, PGC::PROGRAM_MAP_OFFSET, uint32_t(programMap));
    Put(pgc, PGC::CELL_PLAYBACK_OFFSET, uint32_t(cellPlayback));
    Put(pgc, PGC::CELL_POSITION_OFFSET, uint32_t(cellPosition));
    pgc[programMap] = 1;
    uint8_t* cp = pgc + cellPlayback;
    // 0xFF makes the cell the infinite still the struct's comment describes.
    Put(cp, CELL_PLAYBACK::STILL_TIME, 0xFF);
    PutBcdTime(cp + CELL_PLAYBACK::PLAYBACK_TIME, c.playbackTicks, d.framesPerSecond());
    Put(cp, CELL_PLAYBACK::FIRST_SECTOR, c.firstSector);
    Put(cp, CELL_PLAYBACK::LAST_VOBU_START_SECTOR, c.lastVobuSector);
    Put(cp, CELL_PLAYBACK::LAST_SECTOR, c.lastSector);
    uint8_t* pos = pgc + cellPosition;
    // VOB 1 and the chain's cellId must match the entry MakeMenuCellAddresses writes for this
    // cell.
    Put(pos, CELL_POSITION::VOB_ID, 1);
    pos[CELL_POSITION::CELL_ID] = c.cellId;
}

}  // namespace

// One cell-less chain flagged as the root menu entry, whose only pre-command jumps to the title
// menu; vobSectors stays 0, so WithTitleSetMenus writes no cell or VOBU table for it.
MenuDomain TitleMenuRootMenu() {
    MenuDomain d;
    MenuProgramChain root;
    root.entry = PGCI_UT::kEntry | PGCI_UT::kMenuRoot;
    root.preCommands.push_back(kJumpTitleMenu);
    d.chains.push_back(root);
    return d;
}

// Builds one language unit holding every chain: luBytes starts with the PGCIT header and one
// search pointer per chain, then each chain follows the last, its offset counted from the unit's
// start. With two chains, chain 1 sits at SRP + 2 * SRP_SIZE and chain 2 at that plus
// ChainBytes(chain 1).
std::vector<uint8_t> MakeMenuPgciUt(const MenuDomain& d) {
    const size_t luStart = PGCI_UT::LU_SRP + PGCI_UT::LU_SRP_SIZE;
    size_t luBytes = VTS_PGCIT::SRP + VTS_PGCIT::SRP_SIZE * d.chains.size();
    std::vector<size_t> offsets;
    for (const MenuProgramChain& c : d.chains) {
        offsets.push_back(luBytes);
        luBytes += ChainBytes(c);
    }
    // Zero-filled and padded to whole sectors; LAST_BYTE below still names the last used byte, not
    // the padding.
    std::vector<uint8_t> ut(WholeSectors(luStart + luBytes), 0);
    Put(ut.data(), PGCI_UT::NR_OF_LUS, 1);
    Put(ut.data(), PGCI_UT::LAST_BYTE, uint32_t(luStart + luBytes - 1));
    uint8_t* srp = ut.data() + PGCI_UT::LU_SRP;
    // The one language unit is always marked "en", whatever the menus' language.
    srp[0] = 'e';
    srp[1] = 'n';
    // The menus present: the title menu (VMGM) or the root menu (VTSM) alike.
    srp[3] = 0x80;
    Put(srp, PGCI_UT::LU_START, uint32_t(luStart));
    uint8_t* lu = ut.data() + luStart;
    Put(lu, VTS_PGCIT::NR_OF_PGCI_SRP, uint32_t(d.chains.size()));
    Put(lu, VTS_PGCIT::LAST_BYTE, uint32_t(luBytes - 1));
    for (size_t i = 0; i < d.chains.size(); ++i) {
        uint8_t* e = lu + VTS_PGCIT::SRP + VTS_PGCIT::SRP_SIZE * i;
        e[VTS_PGCIT::SRP_CATEGORY] = d.chains[i].entry;
        Put(e, VTS_PGCIT::SRP_PGC_START, uint32_t(offsets[i]));
        // The offsets from the first loop place each chain; PGC numbers follow the order of
        // d.chains.
        PutChain(lu + offsets[i], d.chains[i], d);
    }
    return ut;
}

// Lists only chains with a cell, sorted by cellId; cell-less chains take no entry, and with none
// the table is the header alone with LAST_BYTE ENTRIES - 1. Chains sharing a cellId each get an
// entry.
std::vector<uint8_t> MakeMenuCellAddresses(const MenuDomain& d) {
    size_t cells = 0;
    for (const MenuProgramChain& c : d.chains) cells += c.hasCell ? 1 : 0;
    std::vector<uint8_t> t(WholeSectors(C_ADT::ENTRIES + C_ADT::ENTRY_SIZE * cells), 0);
    Put(t.data(), C_ADT::NR_OF_VOBS, 1);
    Put(t.data(), C_ADT::LAST_BYTE, uint32_t(C_ADT::ENTRIES + C_ADT::ENTRY_SIZE * cells - 1));
    std::vector<const MenuProgramChain*> byCell;
    for (const MenuProgramChain& c : d.chains)
        if (c.hasCell) byCell.push_back(&c);
    std::sort(byCell.begin(), byCell.end(),
              [](const MenuProgramChain* a, const MenuProgramChain* b) { return a->cellId < b->cellId; });
    for (size_t i = 0; i < byCell.size(); ++i) {
        uint8_t* e = t.data() + C_ADT::ENTRIES + C_ADT::ENTRY_SIZE * i;
        Put(e, C_ADT::VOB_ID, 1);
        e[C_ADT::CELL_ID] = byCell[i]->cellId;
        Put(e, C_ADT::START_SECTOR, byCell[i]->firstSector);
        Put(e, C_ADT::LAST_SECTOR, byCell[i]->lastSector);
    }
    return t;
}

// One big-endian start sector per VOBU, in the order of d.vobuSectors; an empty list leaves the
// header alone.
std::vector<uint8_t> MakeMenuVobuMap(const MenuDomain& d) {
    const size_t n = d.vobuSectors.size();
    std::vector<uint8_t> t(WholeSectors(VOBU_ADMAP::ENTRIES + VOBU_ADMAP::ENTRY_SIZE * n), 0);
    Put(t.data(), VOBU_ADMAP::LAST_BYTE, uint32_t(VOBU_ADMAP::ENTRIES + VOBU_ADMAP::ENTRY_SIZE * n - 1));
    for (size_t i = 0; i < n; ++i)
        PutBE32(t.data(), VOBU_ADMAP::ENTRIES + VOBU_ADMAP::ENTRY_SIZE * i, d.vobuSectors[i]);
    return t;
}

// Leaves the audio and subpicture fields untouched when the domain lacks them, so the caller must
// have zeroed the menu attributes, as WithTitleSetMenus does. Example: PAL 16:9 gives 0x40 | 0x10
// | 0x0C = 0x5C, NTSC 4:3 gives 0x43.
void PutMenuAttributes(uint8_t* mat, const MenuDomain& d) {
    // The bits of the video attributes as in a title set's, one table lower.
    uint8_t* video = mat + MENU_ATTR::VIDEO;
    video[0] = uint8_t(0x40 | (d.pal ? 0x10 : 0) | (d.wide ? 0x0C : 0x03));
    video[1] = 0;
    if (d.haveAudio) {
        mat[MENU_ATTR::NR_OF_AUDIO_STREAMS] = 1;
        std::copy(d.audio.bytes.begin(), d.audio.bytes.end(), mat + MENU_ATTR::AUDIO);
    }
    if (d.subpicture) mat[MENU_ATTR::NR_OF_SUBP_STREAMS] = 1;
}

}  // namespace lumivale
