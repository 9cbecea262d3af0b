/*
 * Loads DVD-Video IFO files into memory, turns their tables into the records declared in the
 * header, and checks that a VIDEO_TS folder's navigation is complete. Each parser wraps the file's
 * bytes in CIfoBytes. A read through it that falls outside the file gives 0 and raises a shared
 * bad flag, so a parser can read several fields and test the flag once. ParseVideoManager and
 * ParseTitleSet find tables by sector through TableAt and read each chain with ParseProgramChain.
 * Menus and seek tables are read last, and a fault in them is recorded or dropped without failing
 * the parse. CheckFolderNavigation runs the whole path: VIDEO_TS.IFO, then each listed title set
 * IFO, then that set's cell addresses against the sizes of its VOB parts.
 */
#include "dvdvideo/ifo_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/byte_io.h"
#include "dvdvideo/ifo_layout.h"

namespace lumivale {

namespace {

// The sector size in bytes. Management-table fields that give a sector are multiplied by it, so
// sector 3 starts at byte 6144.
constexpr size_t kSector = 2048;

// Bounds-checked big-endian reads over one file's bytes: a read outside the
// file sets `bad` and gives 0, so a parser checks once per table.
class CIfoBytes {
public:
    // Keeps a reference to the caller's vector, so that vector must outlive this object.
    explicit CIfoBytes(const std::vector<uint8_t>& bytes) : b_(bytes) {}
    // Written as two comparisons so that at + n is never formed and cannot wrap. Has(size, 0) is
    // true, because an empty range at the very end lies inside the file.
    bool Has(size_t at, size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    uint8_t U8(size_t at) { return Has(at, 1) ? b_[at] : Miss(); }
    uint16_t U16(size_t at) { return Has(at, 2) ? uint16_t(GetBE16(b_.data(), at)) : Miss(); }
    uint32_t U32(size_t at) { return Has(at, 4) ? GetBE32(b_.data(), at) : Miss(); }
    // A field of the table at `table`, as wide as the field is.
    template <typename T>
    T Get(size_t table, Field<T> field) {
        // The field's full width at its offset from the table is checked before the read. On a
        // miss it gives 0 converted to T.
        return Has(table + field.offset, sizeof(T)) ? lumivale::Get(b_.data() + table, field) : T(Miss());
    }
    // Only the byte at bits.offset is checked before lumivale::GetBits reads relative to the
    // file's start.
    unsigned GetBits(Bits bits) { return Has(bits.offset, 1) ? lumivale::GetBits(b_.data(), bits) : Miss(); }
    // Unchecked: callers test the range with Has first, as the parsers do before each memcpy and
    // assign.
    const uint8_t* At(size_t at) const { return b_.data() + at; }
    // Stays set until a caller clears it. ParseMenus and ParseSeekTables reset it so that their
    // misses do not fail the caller.
    bool bad = false;

private:
    uint8_t Miss() {
        bad = true;
        return 0;
    }
    const std::vector<uint8_t>& b_;
};

// Two packed decimal digits, high nibble first: 0x59 gives 59.
int FromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

// hh mm ss ff in BCD; the frame byte's top two bits give its rate (01 is 25,
// 11 is 29.97).
double PlaybackSeconds(const uint8_t* p) {
    // Bytes 01 23 45 52 give 1*3600 + 23*60 + 45 = 5025 seconds. The frame byte 0x52 has rate flag
    // 1 and frames 0x12, which is 12, so 12/25 adds 0.48.
    double seconds = (FromBcd(p[0]) * 60 + FromBcd(p[1])) * 60 + FromBcd(p[2]);
    // Flag 1 divides frames by 25, and flag 3 counts each frame as 1001/30000 s. Flags 0 and 2 add
    // no frame time.
    const int rateFlag = p[3] >> 6;
    if (rateFlag == 1) seconds += FromBcd(p[3] & 0x3F) / 25.0;
    else if (rateFlag == 3) seconds += FromBcd(p[3] & 0x3F) * 1001.0 / 30000.0;
    return seconds;
}

// The byte offset of a table whose sector the management table gives.
bool TableAt(CIfoBytes& f, size_t matField, size_t minBytes, size_t& at, const char* name, std::string& why) {
    const uint32_t sector = f.U32(matField);
    at = size_t(sector) * kSector;
    // A zero sector marks the table as absent, and the table's first minBytes must lie in the
    // file. Sector 1, for example, puts the table at byte 2048.
    if (sector == 0 || !f.Has(at, minBytes)) {
        why = std::string("its ") + name + " table lies outside the file";
        return false;
    }
    return true;
}

// Reads the chain at byte offset pgc in this order: header, cells, cell positions, program map,
// command table. It fails with why on the first structural fault, and also, through f.bad, when
// any earlier read missed the file.
bool ParseProgramChain(CIfoBytes& f, size_t pgc, IfoProgramChain& out, std::string& why) {
    if (!f.Has(pgc, PGC::SIZE)) {
        why = "a program chain lies outside the file";
        return false;
    }
    out.fileOffset = pgc;
    out.programs = f.Get(pgc, PGC::NR_OF_PROGRAMS);
    out.nextPgc = f.Get(pgc, PGC::NEXT_PGCN);
    out.prevPgc = f.Get(pgc, PGC::PREV_PGCN);
    out.goUpPgc = f.Get(pgc, PGC::GOUP_PGCN);
    out.seconds = PlaybackSeconds(f.At(pgc + PGC::PLAYBACK_TIME));
    const int cells = f.Get(pgc, PGC::NR_OF_CELLS);
    if (cells > 0) {
        const size_t table = pgc + f.Get(pgc, PGC::CELL_PLAYBACK_OFFSET);
        // A zero offset with a nonzero cell count is rejected, as is a table too short for every
        // cell.
        if (f.Get(pgc, PGC::CELL_PLAYBACK_OFFSET) == 0 || !f.Has(table, size_t(cells) * CELL_PLAYBACK::SIZE)) {
            why = "a program chain's cell table lies outside the file";
            return false;
        }
        for (int c = 0; c < cells; ++c) {
            const size_t e = table + size_t(c) * CELL_PLAYBACK::SIZE;
            IfoCell cell;
            cell.seconds = PlaybackSeconds(f.At(e + CELL_PLAYBACK::PLAYBACK_TIME));
            std::memcpy(cell.playbackTime.data(), f.At(e + CELL_PLAYBACK::PLAYBACK_TIME), 4);
            cell.firstSector = f.Get(e, CELL_PLAYBACK::FIRST_SECTOR);
            cell.lastVobuStartSector = f.Get(e, CELL_PLAYBACK::LAST_VOBU_START_SECTOR);
            cell.lastSector = f.Get(e, CELL_PLAYBACK::LAST_SECTOR);
            cell.commandNr = f.Get(e, CELL_PLAYBACK::CELL_COMMAND_NR);
            // Every cell must keep firstSector <= lastVobuStartSector <= lastSector. A one-VOBU
            // cell with all three equal passes.
            if (cell.firstSector > cell.lastSector || cell.lastVobuStartSector > cell.lastSector ||
                cell.lastVobuStartSector < cell.firstSector) {
                why = "a cell ends before it starts";
                return false;
            }
            out.cells.push_back(cell);
        }
        // The cell positions; a table outside the file leaves them 0.
        const size_t positions = pgc + f.Get(pgc, PGC::CELL_POSITION_OFFSET);
        // Positions are optional: a zero offset or a short table leaves vobId and cellId at 0
        // without failing the chain.
        if (f.Get(pgc, PGC::CELL_POSITION_OFFSET) != 0 && f.Has(positions, size_t(cells) * CELL_POSITION::SIZE)) {
            for (int c = 0; c < cells; ++c) {
                const size_t e = positions + size_t(c) * CELL_POSITION::SIZE;
                out.cells[size_t(c)].vobId = f.Get(e, CELL_POSITION::VOB_ID);
                out.cells[size_t(c)].cellId = f.U8(e + CELL_POSITION::CELL_ID);
            }
        }
    }
    if (out.programs > 0) {
        const uint16_t mapOffset = f.Get(pgc, PGC::PROGRAM_MAP_OFFSET);
        // The map holds one byte per program, each a 1-based entry cell. A chain that counts
        // programs but has no map is rejected.
        if (mapOffset == 0 || !f.Has(pgc + mapOffset, size_t(out.programs))) {
            why = "a program chain's program map lies outside the file";
            return false;
        }
        for (int p = 0; p < out.programs; ++p) out.programEntryCells.push_back(f.U8(pgc + mapOffset + size_t(p)));
    }
    const uint16_t commandOffset = f.Get(pgc, PGC::COMMAND_TBL_OFFSET);
    // Offset 0 means no commands. Every command vector then stays empty and both command offsets
    // stay 0.
    if (commandOffset != 0) {
        const size_t tbl = pgc + commandOffset;
        const size_t pre = f.Get(tbl, PGC_COMMAND_TBL::NR_OF_PRE);
        const size_t post = f.Get(tbl, PGC_COMMAND_TBL::NR_OF_POST);
        const size_t cellCommands = f.Get(tbl, PGC_COMMAND_TBL::NR_OF_CELL);
        // Commands are stored pre, then post, then cell, each COMMAND_SIZE bytes, so the whole
        // block must fit after the header.
        const size_t all = (pre + post + cellCommands) * PGC_COMMAND_TBL::COMMAND_SIZE;
        // f.bad is tested here because the three counts above were read before their table's range
        // was checked.
        if (f.bad || !f.Has(tbl + PGC_COMMAND_TBL::COMMANDS, all)) {
            why = "a program chain's command table lies outside the file";
            return false;
        }
        const size_t preAt = tbl + PGC_COMMAND_TBL::COMMANDS;
        const size_t first = preAt + pre * PGC_COMMAND_TBL::COMMAND_SIZE;
        // With 2 pre and 1 post commands, the post block starts 2 commands after preAt and the
        // cell block starts 3 commands after it.
        const size_t cellAt = first + post * PGC_COMMAND_TBL::COMMAND_SIZE;
        out.commandsFileOffset = preAt;
        out.preCommands.assign(f.At(preAt), f.At(first));
        out.cellCommands.assign(f.At(cellAt), f.At(cellAt) + cellCommands * PGC_COMMAND_TBL::COMMAND_SIZE);
        // postCommandsFileOffset stays 0 when there are no post commands, which is how the header
        // marks their absence.
        if (post > 0) {
            out.postCommands.assign(f.At(first), f.At(first) + post * PGC_COMMAND_TBL::COMMAND_SIZE);
            out.postCommandsFileOffset = first;
        }
    }
    return !f.bad;
}

// The menu chains of a PGCI_UT table, every language unit in turn. What
// lies outside the file ends the reading with the reason; the build's
// readers do not use menus, so it never fails the parse.
void ParseMenus(CIfoBytes& f, size_t ut, std::vector<IfoProgramChain>& menus, std::string& problem) {
    // The header up to the first language-unit pointer must fit. Chains already appended to menus
    // stay there when a later unit or chain fails.
    if (!f.Has(ut, PGCI_UT::LU_SRP)) {
        problem = "its menu table lies outside the file";
        return;
    }
    const size_t units = f.Get(ut, PGCI_UT::NR_OF_LUS);
    for (size_t u = 0; u < units; ++u) {
        const size_t srp = ut + PGCI_UT::LU_SRP + u * PGCI_UT::LU_SRP_SIZE;
        // A unit's offset is relative to the table, and each chain's offset is relative to its
        // unit.
        const size_t lu = ut + f.Get(srp, PGCI_UT::LU_START);
        const size_t chains = f.Get(lu, VTS_PGCIT::NR_OF_PGCI_SRP);
        if (f.bad || !f.Has(lu + VTS_PGCIT::SRP, chains * VTS_PGCIT::SRP_SIZE)) {
            problem = "its menu language unit " + std::to_string(u + 1) + " lies outside the file";
            // Clearing bad lets the caller go on, so menus never decide the parse result.
            f.bad = false;
            return;
        }
        for (size_t c = 0; c < chains; ++c) {
            const size_t pointer = lu + VTS_PGCIT::SRP + VTS_PGCIT::SRP_SIZE * c;
            IfoProgramChain chain;
            std::string why;
            if (!ParseProgramChain(f, lu + f.Get(pointer, VTS_PGCIT::SRP_PGC_START), chain, why)) {
                problem = "its menu chain " + std::to_string(c + 1) + ": " + why;
                f.bad = false;
                return;
            }
            chain.category = f.U32(pointer + VTS_PGCIT::SRP_CATEGORY);
            menus.push_back(std::move(chain));
        }
    }
}

// The title set's tables a player seeks with: read where they lie inside the
// file, left empty where they do not (the build's readers never need them).
void ParseSeekTables(CIfoBytes& f, IfoTitleSet& out) {
    // Each seek table is optional: a zero sector or a header outside the file leaves its vector
    // empty and its file offset 0.
    const size_t cadt = size_t(f.U32(VTSI_MAT::VTS_C_ADT)) * kSector;
    if (cadt != 0 && f.Has(cadt, C_ADT::ENTRIES)) {
        const size_t last = f.Get(cadt, C_ADT::LAST_BYTE);
        // LAST_BYTE is the table's last byte, so a value of ENTRIES + 3*ENTRY_SIZE - 1 gives
        // exactly 3 entries. Integer division drops a trailing partial entry, and a value below
        // ENTRIES gives none.
        const size_t count = last >= C_ADT::ENTRIES ? (last + 1 - C_ADT::ENTRIES) / C_ADT::ENTRY_SIZE : 0;
        if (f.Has(cadt + C_ADT::ENTRIES, count * C_ADT::ENTRY_SIZE)) {
            out.cellAddressesFileOffset = cadt + C_ADT::ENTRIES;
            for (size_t i = 0; i < count; ++i) {
                const size_t e = cadt + C_ADT::ENTRIES + i * C_ADT::ENTRY_SIZE;
                out.cellAddresses.push_back({f.Get(e, C_ADT::VOB_ID), f.U8(e + C_ADT::CELL_ID),
                                             f.Get(e, C_ADT::START_SECTOR), f.Get(e, C_ADT::LAST_SECTOR)});
            }
        }
    }
    const size_t admap = size_t(f.U32(VTSI_MAT::VTS_VOBU_ADMAP)) * kSector;
    if (admap != 0 && f.Has(admap, VOBU_ADMAP::ENTRIES)) {
        const size_t last = f.Get(admap, VOBU_ADMAP::LAST_BYTE);
        const size_t count = last >= VOBU_ADMAP::ENTRIES ? (last + 1 - VOBU_ADMAP::ENTRIES) / VOBU_ADMAP::ENTRY_SIZE : 0;
        if (f.Has(admap + VOBU_ADMAP::ENTRIES, count * VOBU_ADMAP::ENTRY_SIZE)) {
            out.vobuStartsFileOffset = admap + VOBU_ADMAP::ENTRIES;
            for (size_t i = 0; i < count; ++i)
                out.vobuStarts.push_back(f.U32(admap + VOBU_ADMAP::ENTRIES + i * VOBU_ADMAP::ENTRY_SIZE));
        }
    }
    const size_t tmapt = size_t(f.U32(VTSI_MAT::VTS_TMAPT)) * kSector;
    if (tmapt != 0 && f.Has(tmapt, VTS_TMAPTI::TMAP_OFFSET)) {
        const size_t maps = f.Get(tmapt, VTS_TMAPTI::NR_OF_TMAPS);
        for (size_t m = 0; m < maps; ++m) {
            // Each map's 4-byte offset is relative to the start of the time-map table.
            const size_t map = tmapt + f.U32(tmapt + VTS_TMAPTI::TMAP_OFFSET + 4 * m);
            const size_t count = f.Get(map, VTS_TMAPTI::TMAP_NR_OF_ENTRIES);
            // The first map that misses the file ends the loop. Maps read before it are kept.
            if (f.bad || !f.Has(map + VTS_TMAPTI::TMAP_ENTRIES, count * VTS_TMAPTI::ENTRY_SIZE)) break;
            IfoTimeMap tm;
            tm.timeUnit = f.U8(map + VTS_TMAPTI::TMAP_TIME_UNIT);
            tm.fileOffset = map + VTS_TMAPTI::TMAP_ENTRIES;
            for (size_t i = 0; i < count; ++i) tm.entries.push_back(f.U32(tm.fileOffset + i * VTS_TMAPTI::ENTRY_SIZE));
            out.timeMaps.push_back(std::move(tm));
        }
    }
    // Misses in these optional tables are forgotten. ParseTitleSet tested bad before calling, so
    // they cannot fail it.
    f.bad = false;
}

}  // namespace

bool ReadIfoFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
    bytes.clear();
    // Read-only, and O_CLOEXEC keeps the descriptor out of any child process started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno here is the one set by the failed open.
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Rejects directories, devices, empty files and anything over kMaxIfoBytes before any
    // allocation.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              uint64_t(st.st_size) <= kMaxIfoBytes;
    if (!ok) why = "not a regular file of a sane size";
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        // read may return fewer bytes than asked, so it loops. End of file or an error stops the
        // loop, and the size check below then fails.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ok = done == bytes.size();
        if (!ok) why = "it cannot be read whole";
    }
    ::close(fd);
    // bytes is left empty on every failure, so a caller never parses part of a file. The
    // descriptor is closed on every path after a successful open.
    if (!ok) bytes.clear();
    return ok;
}

bool ParseVideoManager(const std::vector<uint8_t>& ifo, IfoVideoManager& out, std::string& why) {
    // Reset first so that nothing from an earlier parse survives a failure part way through.
    out = IfoVideoManager{};
    CIfoBytes f(ifo);
    // The whole first sector must be present before the 12-byte identifier is compared.
    if (!f.Has(0, kSector) || std::memcmp(f.At(VMGI_MAT::VMG_IDENTIFIER), "DVDVIDEO-VMG", 12) != 0) {
        why = "not a DVD-Video table of contents";
        return false;
    }
    out.titleSetCount = f.Get(0, VMGI_MAT::VMG_NR_OF_TITLE_SETS);
    // Only 1 to 99 title sets are accepted.
    if (out.titleSetCount < 1 || out.titleSetCount > 99) {
        why = "it lists " + std::to_string(out.titleSetCount) + " title sets";
        return false;
    }
    size_t table = 0;
    if (!TableAt(f, VMGI_MAT::TT_SRPT, TT_SRPT::TITLES, table, "title", why)) return false;
    const int titles = f.Get(table, TT_SRPT::NR_OF_SRPTS);
    if (titles < 1 || titles > 99 || !f.Has(table + TT_SRPT::TITLES, size_t(titles) * TT_SRPT::TITLE_SIZE)) {
        why = "its title table is damaged";
        return false;
    }
    for (int t = 0; t < titles; ++t) {
        const size_t e = table + TT_SRPT::TITLES + size_t(t) * TT_SRPT::TITLE_SIZE;
        IfoTitle title;
        title.chapters = f.Get(e, TT_SRPT::NR_OF_PTTS);
        title.titleSet = f.Get(e, TT_SRPT::TITLE_SET_NR);
        title.vtsTitle = f.Get(e, TT_SRPT::VTS_TTN);
        title.titleSetSector = f.Get(e, TT_SRPT::TITLE_SET_SECTOR);
        // A title must name a set from 1 to titleSetCount and a title number of at least 1.
        // Otherwise why gives both numbers.
        if (title.titleSet < 1 || title.titleSet > out.titleSetCount || title.vtsTitle < 1) {
            why = "its title " + std::to_string(t + 1) + " names title set " + std::to_string(title.titleSet) +
                  " of " + std::to_string(out.titleSetCount);
            return false;
        }
        out.titles.push_back(title);
    }
    // This is a byte offset within this file, not a sector. Zero means there is no first-play
    // chain, and out.firstPlay stays default.
    const uint32_t firstPlay = f.Get(0, VMGI_MAT::FIRST_PLAY_PGC);
    if (firstPlay != 0) {
        if (!ParseProgramChain(f, firstPlay, out.firstPlay, why)) {
            why = "its first-play chain: " + why;
            return false;
        }
    }
    if (f.bad) return false;
    const uint32_t menuSector = f.Get(0, VMGI_MAT::VMGM_PGCI_UT);
    // Menus are read last and after the bad check. Their faults go to menuProblem, and the
    // function still returns true.
    if (menuSector != 0) ParseMenus(f, size_t(menuSector) * kSector, out.menus, out.menuProblem);
    return true;
}

bool ParseTitleSet(const std::vector<uint8_t>& ifo, IfoTitleSet& out, std::string& why) {
    // Reset first, as in ParseVideoManager.
    out = IfoTitleSet{};
    CIfoBytes f(ifo);
    if (!f.Has(0, kSector) || std::memcmp(f.At(VTSI_MAT::VTS_IDENTIFIER), "DVDVIDEO-VTS", 12) != 0) {
        why = "not a DVD-Video title set";
        return false;
    }
    out.lastSector = f.Get(0, VTSI_MAT::VTS_LAST_SECTOR);
    std::memcpy(out.attributes.data(), f.At(VTSI_MAT::ATTRIBUTES), out.attributes.size());
    const int standard = int(f.GetBits(VTSI_MAT::VIDEO_STANDARD));
    // Standard 0 gives 29.97 (30000/1001), 1 gives 25, and any other value gives 0 for unknown.
    out.frameRate = standard == 0 ? 30000.0 / 1001.0 : standard == 1 ? 25.0 : 0.0;
    // Aspect code 3 is taken as 16:9, and every other code leaves wide false.
    out.wide = f.GetBits(VTSI_MAT::VIDEO_ASPECT) == 3;

    // VTS_PTT_SRPT: a title count, then one offset per title to its list of
    // 4-byte chapter entries; the last ends at the table's last byte.
    size_t ptt = 0;
    // Needs at least the 8-byte header: the title count and the last byte.
    if (!TableAt(f, VTSI_MAT::VTS_PTT_SRPT, 8, ptt, "chapter", why)) return false;
    const int titles = f.Get(ptt, VTS_PTT_SRPT::NR_OF_SRPTS);
    const size_t end = size_t(f.Get(ptt, VTS_PTT_SRPT::LAST_BYTE)) + 1;
    // end must lie in the file and leave room for the 8-byte header plus one 4-byte offset per
    // title.
    if (titles < 1 || titles > 99 || !f.Has(ptt, end) || end < 8 + 4 * size_t(titles)) {
        why = "its chapter table is damaged";
        return false;
    }
    for (int t = 0; t < titles; ++t) {
        const size_t from = f.U32(ptt + VTS_PTT_SRPT::TITLE_OFFSET + 4 * size_t(t));
        const size_t to = t + 1 < titles ? f.U32(ptt + VTS_PTT_SRPT::TITLE_OFFSET + 4 * size_t(t + 1)) : end;
        // With 2 titles, each offset must be at least 16. Offsets 16 and 28 with end 40 give 3
        // chapters each. A title whose list is empty, or whose size is not a multiple of 4, is
        // rejected.
        if (from < 8 + 4 * size_t(titles) || to > end || to <= from || (to - from) % 4 != 0) {
            why = "its chapter table is damaged";
            return false;
        }
        out.chaptersPerTitle.push_back(int((to - from) / 4));
        std::vector<IfoChapter> chapters;
        // Walks the same byte range in PTT_SIZE steps, taking each chapter's chain and program
        // numbers.
        for (size_t at = ptt + from; at + VTS_PTT_SRPT::PTT_SIZE <= ptt + to; at += VTS_PTT_SRPT::PTT_SIZE)
            chapters.push_back({f.Get(at, VTS_PTT_SRPT::PTT_PGCN), f.Get(at, VTS_PTT_SRPT::PTT_PGN)});
        out.chapters.push_back(std::move(chapters));
    }

    // VTS_PGCIT: a count, then 8-byte search pointers whose second half is
    // the chain's offset from the table.
    size_t pgcit = 0;
    if (!TableAt(f, VTSI_MAT::VTS_PGCIT, 8, pgcit, "program chain", why)) return false;
    const int chains = f.Get(pgcit, VTS_PGCIT::NR_OF_PGCI_SRP);
    // A title set with no program chain is rejected.
    if (chains < 1 || !f.Has(pgcit + VTS_PGCIT::SRP, size_t(chains) * VTS_PGCIT::SRP_SIZE)) {
        why = "its program chain table is damaged";
        return false;
    }
    for (int c = 0; c < chains; ++c) {
        IfoProgramChain chain;
        const size_t pointer = pgcit + VTS_PGCIT::SRP + VTS_PGCIT::SRP_SIZE * size_t(c);
        // Offsets are relative to the table's start. A fault in any one chain fails the whole
        // title set.
        if (!ParseProgramChain(f, pgcit + f.Get(pointer, VTS_PGCIT::SRP_PGC_START), chain, why)) return false;
        chain.category = f.U32(pointer + VTS_PGCIT::SRP_CATEGORY);
        out.programChains.push_back(std::move(chain));
    }
    for (size_t field : {VTSI_MAT::VTS_C_ADT, VTSI_MAT::VTS_VOBU_ADMAP}) {
        const uint32_t sector = f.U32(field);
        // Unlike in ParseSeekTables, a nonzero sector whose table start lies outside the file is
        // fatal here. Both tables are tested against C_ADT::ENTRIES bytes.
        if (sector != 0 && !f.Has(size_t(sector) * kSector, C_ADT::ENTRIES)) {
            why = field == VTSI_MAT::VTS_C_ADT ? "its cell address table lies outside the file"
                                               : "its VOBU address map lies outside the file";
            return false;
        }
    }
    if (f.bad) return false;
    ParseSeekTables(f, out);
    const uint32_t menuSector = f.Get(0, VTSI_MAT::VTSM_PGCI_UT);
    if (menuSector != 0) ParseMenus(f, size_t(menuSector) * kSector, out.menus, out.menuProblem);
    return true;
}

bool TitleSetVobsHoldCells(const std::string& videoTsFolder, int set, const IfoTitleSet& titleSet, std::string& why) {
    std::string folder = videoTsFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // needed is one past the highest last sector of any cell, so cells reaching sector 999 need
    // 1000. With no cell addresses, needed is 0 and the check passes.
    uint64_t needed = 0;
    for (const IfoCellAddress& cell : titleSet.cellAddresses)
        needed = std::max<uint64_t>(needed, uint64_t(cell.lastSector) + 1);
    uint64_t present = 0;
    // Parts 1 to 9 are summed in order until the first part that is missing or is not a regular
    // file. Only whole sectors of each part count.
    for (int part = 1; part <= 9; ++part) {
        char vob[24];
        // Set 3, part 1 gives VTS_03_1.VOB.
        std::snprintf(vob, sizeof vob, "VTS_%02d_%d.VOB", set, part);
        struct stat st {};
        if (::stat((folder + vob).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) break;
        present += uint64_t(st.st_size) / kSector;
    }
    if (present >= needed) return true;
    char vob[24], ifo[24];
    std::snprintf(vob, sizeof vob, "VTS_%02d_1.VOB", set);
    std::snprintf(ifo, sizeof ifo, "VTS_%02d_0.IFO", set);
    // A total of 0 means even the first part is absent, so the message names that part and the IFO
    // whose cells point into it.
    why = present == 0 ? folder + vob + ": missing, but " + ifo + " lists cells in it"
                       : folder + vob + ": the title set's VOB parts hold " + std::to_string(present) +
                             " sectors, but its cells reach sector " + std::to_string(needed - 1);
    return false;
}

bool CheckFolderNavigation(const std::string& videoTsFolder, std::string& error) {
    std::string folder = videoTsFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::vector<uint8_t> bytes;
    std::string why;
    IfoVideoManager vmg;
    // bytes and why are reused for every file that follows, and ReadIfoFile clears bytes first.
    if (!ReadIfoFile(folder + "VIDEO_TS.IFO", bytes, why) || !ParseVideoManager(bytes, vmg, why)) {
        error = folder + "VIDEO_TS.IFO: " + why;
        return false;
    }
    // Title sets are checked from 1 to titleSetCount in order. The first failure stops the loop
    // and is the only one reported.
    for (int t = 1; t <= vmg.titleSetCount; ++t) {
        char name[24];
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", t);
        IfoTitleSet vts;
        if (!ReadIfoFile(folder + name, bytes, why)) {
            error = folder + name + ": missing or unreadable, but VIDEO_TS.IFO lists " +
                    std::to_string(vmg.titleSetCount) + " title sets (" + why + ")";
            return false;
        }
        if (!ParseTitleSet(bytes, vts, why)) {
            error = folder + name + ": " + why;
            return false;
        }
        if (!TitleSetVobsHoldCells(folder, t, vts, why)) {
            error = why;
            return false;
        }
    }
    return true;
}

}  // namespace lumivale
