/*
 * Opens a DVD title set as one byte stream. VOB parts are found in order, the title's IFO cells
 * become byte spans over the concatenated parts, and the first block of those spans is scanned for
 * the streams it carries. The spans need the parts' total size and the scan needs the spans, so
 * OpenTitleSet works in that order.
 */
#include "media/title_set.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/byte_io.h"
#include "core/media_time.h"
#include "dvdvideo/chapter_plan.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ifo_reader.h"
#include "media/video_source_tester.h"

namespace lumivale {

namespace {

bool NameEndsWithVideoTs(const std::string& path) {
    std::string name = FileNamePart(path);
    if (name.size() < 12) return false;
    // The stem is the eight characters before the last four, so VIDEO_TS followed by any
    // four-character tail matches in any case.
    std::string stem = name.substr(name.size() - 12, 8);
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return stem == "VIDEO_TS";
}

// Reads `n` bytes at `offset` of the concatenated parts.
size_t ReadParts(const std::vector<VobPart>& parts, int64_t offset, uint8_t* dest, size_t n) {
    size_t done = 0;
    int64_t partStart = 0;
    for (const VobPart& part : parts) {
        if (done == n) break;
        // Parts before the one holding the offset are passed over, and partStart keeps the
        // concatenated offset where the current part begins, so the seek is relative to its own
        // file.
        if (offset < part.cumulativeEnd) {
            FILE* f = std::fopen(part.path.c_str(), "rb");
            if (!f) break;
            if (fseeko(f, offset - partStart, SEEK_SET) != 0) {
                std::fclose(f);
                break;
            }
            size_t got = std::fread(dest + done, 1, n - done, f);
            std::fclose(f);
            done += got;
            offset += static_cast<int64_t>(got);
            // A read that reaches the part's end goes on in the next part at that part's start,
            // since offset then equals the new partStart.
            if (offset < part.cumulativeEnd) break;  // short read inside the part
        }
        partStart = part.cumulativeEnd;
    }
    return done;
}

// Reads the first `n` bytes of the title: its spans one after the other.
size_t ReadTitleStart(const CTitleSet& ts, uint8_t* dest, size_t n) {
    size_t done = 0;
    for (const VobSpan& span : ts.spans) {
        if (done == n) break;
        const size_t want = static_cast<size_t>(std::min<int64_t>(span.length, static_cast<int64_t>(n - done)));
        const size_t got = ReadParts(ts.parts, span.offset, dest + done, want);
        done += got;
        // A short read stops the walk, so the bytes returned are one unbroken run from the title's
        // start.
        if (got < want) break;
    }
    return done;
}

enum class TitleChainsFound { kNoIfo, kNoSuchTitle, kFound };

// What the title's program chains say: its playback time and its cells in
// playing order.
TitleChainsFound ReadTitleCells(const std::string& ifoPath, int title, double& seconds, std::vector<IfoCell>& cells) {
    seconds = -1;
    cells.clear();
    std::vector<uint8_t> bytes;
    std::string why;
    IfoTitleSet titleSet;
    if (!ReadIfoFile(ifoPath, bytes, why) || !ParseTitleSet(bytes, titleSet, why)) return TitleChainsFound::kNoIfo;
    const std::vector<size_t> chains = TitleProgramChains(titleSet, title);
    if (chains.empty()) return TitleChainsFound::kNoSuchTitle;
    seconds = 0;
    for (size_t chain : chains) {
        const IfoProgramChain& pgc = titleSet.programChains[chain];
        seconds += pgc.seconds;
        cells.insert(cells.end(), pgc.cells.begin(), pgc.cells.end());
    }
    return TitleChainsFound::kFound;
}

// The byte spans of `cells` that the parts (`total` bytes) hold, neighbours
// joined. A cell placed beyond any title set (an introduction the disc plays
// from elsewhere) or beyond the parts is left out.
std::vector<VobSpan> CellSpans(const std::vector<IfoCell>& cells, int64_t total) {
    std::vector<VobSpan> spans;
    for (const IfoCell& cell : cells) {
        if (cell.firstSector > kMaxFirstCellSector || cell.lastSector < cell.firstSector) continue;
        const int64_t begin = int64_t(cell.firstSector) * kSectorSize;
        const int64_t end = std::min<int64_t>((int64_t(cell.lastSector) + 1) * kSectorSize, total);
        if (begin >= end) continue;
        // A cell that starts where the last span ends lengthens that span; for example, cells of
        // sectors 0 to 9 and 10 to 19 become one span of 20 sectors.
        if (!spans.empty() && spans.back().offset + spans.back().length == begin) spans.back().length += end - begin;
        else spans.push_back({begin, end - begin});
    }
    return spans;
}

}  // namespace

void ScanProgramStreams(const uint8_t* data, size_t size, CTitleSet& out) {
    out.hasVideo = false;
    out.audioStreams.clear();
    auto addAudio = [&out](int id) {
        if (std::find(out.audioStreams.begin(), out.audioStreams.end(), id) == out.audioStreams.end())
            out.audioStreams.push_back(id);
    };
    size_t i = 0;
    // Nine bytes are needed to read a PES header's flags and header length; any byte that does not
    // begin a start code advances the scan by one.
    while (i + 9 <= size) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            ++i;
            continue;
        }
        int id = data[i + 3];
        if (id == 0xBA) {
            // MPEG-2 pack header: 14 bytes plus stuffing; MPEG-1: 12 bytes.
            size_t len = (data[i + 4] & 0xC0) == 0x40 ? 14 + (i + 13 < size ? data[i + 13] & 7 : 0) : 12;
            i += len;
            continue;
        }
        if (id < 0xBB) {
            i += 4;
            continue;
        }
        size_t length = GetBE16(data, i + 4);
        if (id >= 0xE0 && id <= 0xEF) {
            out.hasVideo = true;
        } else if (id >= 0xC0 && id <= 0xDF) {
            addAudio(id);
        } else if (id == 0xBD && (data[i + 6] & 0xC0) == 0x80) {
            size_t sub = i + 9 + data[i + 8];
            if (sub < size) {
                int s = data[sub];
                if ((s >= 0x80 && s <= 0x87) || (s >= 0xA0 && s <= 0xA7)) addAudio(s);
            }
        }
        i += 6 + length;
    }
}

int OpenTitleSet(const std::string& pathIn, CTitleSet& out, bool forceSecondCandidate, int title) {
    out = CTitleSet{};
    std::string path = pathIn;
    if (NameEndsWithVideoTs(path)) {
        std::string name = FileNamePart(path);
        path = PickLargestTitleSet(path.substr(0, path.size() - name.size()));
        if (path.empty()) return 0;
    }
    // The parts follow each other; a missing part ends the title set.
    for (int part = 1; part <= 9 && static_cast<int>(out.parts.size()) < CTitleSet::kMaxParts; ++part) {
        std::string vob = ReplaceDvdTail(path, std::to_string(part) + ".VOB");
        int64_t size = FileSize(vob);
        if (size < 0) break;
        out.totalSize += size;
        out.parts.push_back({vob, size, out.totalSize});
    }
    if (out.parts.empty()) return 0;

    std::string ifo = ReplaceDvdTail(path, "0.IFO");
    std::vector<IfoCell> cells;
    // A missing or unreadable IFO still opens the whole set; only a title that the IFO lacks
    // fails.
    if (ReadTitleCells(ifo, title, out.durationSeconds, cells) == TitleChainsFound::kNoSuchTitle) return 0;
    out.frameRate = TitleSetFrameRate(ifo);
    // With forceSecondCandidate, or when no cell lies within the parts, the single span covers
    // every byte of the parts.
    if (!forceSecondCandidate) out.spans = CellSpans(cells, out.totalSize);
    if (out.spans.empty()) out.spans.push_back({0, out.totalSize});
    out.startOffset = out.spans.front().offset;
    // From here on, totalSize and startOffset describe the title's spans rather than the files.
    out.totalSize = 0;
    for (const VobSpan& span : out.spans) out.totalSize += span.length;

    out.firstBlock.assign(CTitleSet::kFirstBlockBytes, 0);
    size_t got = ReadTitleStart(out, out.firstBlock.data(), out.firstBlock.size());
    ScanProgramStreams(out.firstBlock.data(), got, out);
    return 1;
}

}  // namespace lumivale
