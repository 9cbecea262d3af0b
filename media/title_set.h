#pragma once
// One title of a DVD title set seen as a list of VOB parts and the byte
// spans of its cells within them (in the order its program chain plays
// them), with the title's duration, read from the title set's IFO.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

struct VobPart {
    std::string path;
    int64_t size = 0;
    int64_t cumulativeEnd = 0;  // sum of the sizes of this part and all before it
};

// Bytes [offset, offset + length) of the concatenated VOB parts.
struct VobSpan {
    int64_t offset = 0;
    int64_t length = 0;
};

struct CTitleSet {
    static constexpr int kMaxParts = 10;
    static constexpr int kFirstBlockBytes = 65536;

    std::vector<VobPart> parts;
    // What the title plays, in order: its cells' sectors (neighbouring cells
    // joined), or everything from the start offset when the IFO names no
    // cell that the parts hold.
    std::vector<VobSpan> spans;
    int64_t totalSize = 0;      // the sum of the spans' lengths
    std::vector<uint8_t> firstBlock;  // the title's first 64 KiB
    // The playback time of the title's program chains (their frames
    // included); -1 when unknown.
    double durationSeconds = -1;
    int64_t startOffset = 0;    // byte offset of the first span
    // 25.0 or 29.97002997 from the IFO's video attributes; 0.0 unknown.
    double frameRate = 0.0;
    // What the first block holds: MPEG video, and audio stream ids
    // (0x80.. AC-3, 0xA0.. LPCM, 0xC0.. MPEG audio).
    bool hasVideo = false;
    std::vector<int> audioStreams;
};

// Builds the title-set record for a VOB, IFO or BUP path (a VIDEO_TS name is
// resolved to the largest title set) and its title `title` (1.., the number
// inside the title set; 0 the first). `forceSecondCandidate` plays the whole
// VOB parts from their beginning instead of the title's cells. Non-zero when
// at least the first VOB part was found.
int OpenTitleSet(const std::string& path, CTitleSet& out, bool forceSecondCandidate = false, int title = 0);

// Records the streams present in a block of program-stream packs.
void ScanProgramStreams(const uint8_t* data, size_t size, CTitleSet& out);

}  // namespace lumivale
