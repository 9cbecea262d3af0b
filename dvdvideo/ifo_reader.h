#pragma once
// Reads the IFO files of a DVD-Video folder, ours or anyone's: every table
// pointer and count is checked against the file before it is followed, so a
// damaged or hostile IFO is an error with a reason, never a read outside it.
// The records mirror the tables they come from, reduced to what the program
// uses: the video manager's title table, and per title set its size,
// attributes, chapters and program chains with their cells.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

// One TT_SRPT entry.
struct IfoTitle {
    int chapters = 0;
    int titleSet = 0;   // VTS number, 1..99
    int vtsTitle = 0;   // title number inside the title set
    uint32_t titleSetSector = 0;
};

// One C_PBI entry.
struct IfoCell {
    uint32_t firstSector = 0;
    uint32_t lastVobuStartSector = 0;
    uint32_t lastSector = 0;
    double seconds = 0;   // its playback time, frames included
    std::array<uint8_t, 4> playbackTime{};  // as stored: BCD hh mm ss, rate and frames
    uint8_t commandNr = 0;  // its cell command (1-based; 0 none)
    // From the cell position table (0 when the table lies outside the file).
    uint16_t vobId = 0;
    uint8_t cellId = 0;
};

struct IfoProgramChain {
    int programs = 0;
    std::vector<int> programEntryCells;   // the program map: 1-based cell numbers
    double seconds = 0;   // playback time, frames included
    std::vector<IfoCell> cells;
    // The post commands, 8 bytes each, and where the first one lies in the
    // file (0 when the chain has none).
    std::vector<uint8_t> postCommands;
    size_t postCommandsFileOffset = 0;
    // The pre and cell commands, 8 bytes each, and where the chain and its
    // first pre command lie in the file.
    std::vector<uint8_t> preCommands;
    std::vector<uint8_t> cellCommands;
    size_t fileOffset = 0;
    size_t commandsFileOffset = 0;
    // The chains it links to (1-based numbers in its domain; 0 none).
    uint16_t nextPgc = 0;
    uint16_t prevPgc = 0;
    uint16_t goUpPgc = 0;
    // Its search pointer's category (entry flag, title or menu kind).
    uint32_t category = 0;
};

// One chapter of a title: the program chain and the program it starts at.
struct IfoChapter {
    uint16_t pgcn = 0;
    uint16_t pgn = 0;
};

// One VTS_C_ADT entry: the sectors of a cell of a VOB.
struct IfoCellAddress {
    uint16_t vobId = 0;
    uint8_t cellId = 0;
    uint32_t firstSector = 0;
    uint32_t lastSector = 0;
};

// One time map of VTS_TMAPTI: an entry per time unit, each the sector of the
// VOBU playing then (the top bit, a cell change, kept as stored).
struct IfoTimeMap {
    int timeUnit = 0;   // seconds
    std::vector<uint32_t> entries;
    size_t fileOffset = 0;  // of its first entry
};

// VIDEO_TS.IFO.
struct IfoVideoManager {
    int titleSetCount = 0;
    std::vector<IfoTitle> titles;
    // The first-play chain (its offset 0 when the disc has none) and the
    // menu chains of every language unit of VMGM_PGCI_UT, each with its
    // category. The menus are read as far as they lie inside the file; what
    // stopped the reading is in menuProblem.
    IfoProgramChain firstPlay;
    std::vector<IfoProgramChain> menus;
    std::string menuProblem;
};

// VTS_nn_0.IFO.
struct IfoTitleSet {
    uint32_t lastSector = 0;   // VTS_LAST_SECTOR: the title set's size less one
    std::array<uint8_t, 0x300> attributes{};   // as VTS_ATRT copies them
    std::vector<int> chaptersPerTitle;          // from VTS_PTT_SRPT
    std::vector<IfoProgramChain> programChains; // VTS_PGCIT, in order
    bool wide = false;      // the display aspect is 16:9
    double frameRate = 0;   // 25 or 29.97 from the video attributes; 0 unknown
    // Read as far as they lie inside the file (empty otherwise): each
    // title's chapters, the cell address table, the VOBU address map and
    // the time maps, with where the tables lie in the file.
    std::vector<std::vector<IfoChapter>> chapters;
    std::vector<IfoCellAddress> cellAddresses;
    size_t cellAddressesFileOffset = 0;
    std::vector<uint32_t> vobuStarts;
    size_t vobuStartsFileOffset = 0;
    std::vector<IfoTimeMap> timeMaps;
    // The title set's menu chains (VTSM_PGCI_UT), read as those of VIDEO_TS.IFO.
    std::vector<IfoProgramChain> menus;
    std::string menuProblem;
};

// The largest IFO we read: far above any real one (VIDEO_TS.IFO of 99 title
// sets and menus stays under a few MB).
inline constexpr size_t kMaxIfoBytes = size_t(16) << 20;

// The whole file, when it is a regular file of at most kMaxIfoBytes.
bool ReadIfoFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& why);

// Parse a whole IFO file's bytes. False with the reason when a table is
// missing, outside the file or inconsistent.
bool ParseVideoManager(const std::vector<uint8_t>& ifo, IfoVideoManager& out, std::string& why);
bool ParseTitleSet(const std::vector<uint8_t>& ifo, IfoTitleSet& out, std::string& why);

// Whether the title VOB parts (VTS_nn_1.VOB ...) of title set `set` hold
// every cell its IFO points to: false with `why` naming the part that is
// missing or cut short.
bool TitleSetVobsHoldCells(const std::string& videoTsFolder, int set, const IfoTitleSet& titleSet, std::string& why);

// The VIDEO_TS folder's VIDEO_TS.IFO and every title set IFO it lists parse.
// On failure `error` names the file and what is wrong with it.
bool CheckFolderNavigation(const std::string& videoTsFolder, std::string& error);

}  // namespace lumivale
