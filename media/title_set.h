#pragma once
// One DVD title set seen as a list of VOB parts, with the title's duration
// and the byte offset of its first cell, read from the title set's IFO.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

struct VobPart {
    std::string path;
    int64_t size = 0;
    int64_t cumulativeEnd = 0;  // sum of the sizes of this part and all before it
};

struct CTitleSet {
    static constexpr int kMaxParts = 10;
    static constexpr int kFirstBlockBytes = 65536;

    std::vector<VobPart> parts;
    int64_t totalSize = 0;      // sum of the part sizes less the start offset
    std::vector<uint8_t> firstBlock;  // the title's first 64 KiB
    // From the first program chain's playback time (its frames included);
    // -1 when unknown.
    double durationSeconds = -1;
    int64_t startOffset = 0;    // byte offset of the first cell
    // 25.0 or 29.97002997 from the IFO's video attributes; 0.0 unknown.
    double frameRate = 0.0;
    // What the first block holds: MPEG video, and audio stream ids
    // (0x80.. AC-3, 0xA0.. LPCM, 0xC0.. MPEG audio).
    bool hasVideo = false;
    std::vector<int> audioStreams;
};

// Builds the title-set record for a VOB, IFO or BUP path (a VIDEO_TS name is
// resolved to the largest title set). `forceSecondCandidate` starts the title
// at the beginning of the VOB parts instead of the first cell's sector.
// Non-zero when at least the first VOB part was found.
int OpenTitleSet(const std::string& path, CTitleSet& out, bool forceSecondCandidate = false);

// Records the streams present in a block of program-stream packs.
void ScanProgramStreams(const uint8_t* data, size_t size, CTitleSet& out);

}  // namespace lumivale
