#pragma once
// What the disc check found: one plain record per fault, naming the file,
// the place in it, what is wrong and what a player will do with it; and the
// report of one check run.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

// The checks, in the order they run; each finding names the one that found it.
enum class EVerifyCheck {
    kBackup,      // IFO and BUP byte for byte
    kTables,      // tables inside their file, sizes and sector pointers
    kCounts,      // titles, chapters, program chains and cells agree
    kJumps,       // navigation commands reach what exists
    kCells,       // cell tables, C_ADT and VOBU_ADMAP against the navigation packs
    kNavPacks,    // fields of each navigation pack
    kPacks,       // pack headers, clock references and mux rate
    kTimeMap,     // time map entries land on VOBU starts at their times
    kVobFiles,    // VOB parts: sizes and numbering
    kStreams,     // stream attributes against the streams in the packs
    kAudioTiming, // audio packets against their decoder buffer and times
    kImage,       // UDF and ISO 9660 sides of an image
};

// The short name a script sees ("nav-pack", "time-map", ...).
const char* VerifyCheckName(EVerifyCheck check);

// Where a finding lies in its file.
enum class EVerifyPlace {
    kFile,    // the file as a whole
    kByte,    // a byte offset (IFO tables, directory records)
    kSector,  // a 2048-byte sector of the file (packs)
};

struct VerifyFinding {
    EVerifyCheck check = EVerifyCheck::kTables;
    std::string file;   // VIDEO_TS file name, or the image itself
    EVerifyPlace place = EVerifyPlace::kFile;
    uint64_t at = 0;    // byte or sector, as `place` says
    std::string problem;
    std::string effect;  // what a player does with it
};

// One finding as a line for the user: "FILE, sector N [check]: what is wrong.
// Effect: what a player does with it."
std::string FindingLine(const VerifyFinding& finding);

// How a run ended.
enum class EVerifyStatus {
    kClean,       // read whole, nothing wrong
    kFindings,    // read, and something is wrong
    kUnreadable,  // the input could not be read as a DVD-Video folder or image
};

struct VerifyReport {
    std::string input;
    bool image = false;
    EVerifyStatus status = EVerifyStatus::kClean;
    std::string unreadableReason;  // with kUnreadable
    std::vector<VerifyFinding> findings;
    uint64_t bytesRead = 0;  // of VOBs, by the pack scan
};

}  // namespace lumivale
