#include "media/title_set.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/byte_io.h"
#include "core/media_time.h"
#include "media/video_source_tester.h"

namespace lumivale {

namespace {

constexpr size_t kPgcitReadBytes = 48000;

// VTSI_MAT: start sector of the title set's program-chain table.
constexpr size_t kVtsPgcitSector = 0xCC;
// VTS_PGCIT: the first search pointer's PGC start byte (from the table start).
constexpr size_t kPgcitFirstPgcOffset = 12;
// PGC: cell count, playback time (BCD hh mm ss ff), cell playback table.
constexpr size_t kPgcCellCount = 3;
constexpr size_t kPgcPlaybackTime = 4;
constexpr size_t kPgcCellPlaybackOffset = 0xE8;
// C_PBI entry: first VOBU start sector.
constexpr size_t kCellFirstVobuStart = 8;

int FromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

bool NameEndsWithVideoTs(const std::string& path) {
    std::string name = FileNamePart(path);
    if (name.size() < 12) return false;
    std::string stem = name.substr(name.size() - 12, 8);
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return stem == "VIDEO_TS";
}

// Reads `n` bytes at `offset` of the concatenated parts.
size_t ReadAcross(const std::vector<VobPart>& parts, int64_t offset, uint8_t* dest, size_t n) {
    size_t done = 0;
    int64_t partStart = 0;
    for (const VobPart& part : parts) {
        if (done == n) break;
        if (offset < part.cumulativeEnd) {
            FILE* f = std::fopen(part.path.c_str(), "rb");
            if (!f) break;
            if (std::fseek(f, static_cast<long>(offset - partStart), SEEK_SET) != 0) {
                std::fclose(f);
                break;
            }
            size_t got = std::fread(dest + done, 1, n - done, f);
            std::fclose(f);
            done += got;
            offset += static_cast<int64_t>(got);
            if (offset < part.cumulativeEnd) break;  // short read inside the part
        }
        partStart = part.cumulativeEnd;
    }
    return done;
}

// Reads what the first program chain of the title set's IFO says: the
// title's playback time and the first cell's start sector (-1 when absent).
void ReadFirstProgramChain(const std::string& ifoPath, double& seconds, int64_t& firstSector) {
    seconds = -1;
    firstSector = -1;
    FILE* f = std::fopen(ifoPath.c_str(), "rb");
    if (!f) return;
    uint8_t mat[2048] = {};
    size_t got = std::fread(mat, 1, sizeof mat, f);
    std::vector<uint8_t> pgcit(kPgcitReadBytes);
    size_t pgcitBytes = 0;
    if (got == sizeof mat) {
        int64_t at = static_cast<int64_t>(GetBE32(mat, kVtsPgcitSector)) * kSectorSize;
        if (at > 0 && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0)
            pgcitBytes = std::fread(pgcit.data(), 1, pgcit.size(), f);
    }
    std::fclose(f);
    if (pgcitBytes < 16 || GetBE16(pgcit.data(), 0) == 0) return;
    size_t pgc = GetBE32(pgcit.data(), kPgcitFirstPgcOffset);
    if (pgc + 0xEC > pgcitBytes) return;
    const uint8_t* p = pgcit.data() + pgc;
    seconds = (FromBcd(p[kPgcPlaybackTime]) * 60 + FromBcd(p[kPgcPlaybackTime + 1])) * 60 +
              FromBcd(p[kPgcPlaybackTime + 2]);
    // The frame count's top two bits give its rate: 01 is 25, 11 is 29.97.
    uint8_t frames = p[kPgcPlaybackTime + 3];
    int rateFlag = frames >> 6;
    if (rateFlag == 1) seconds += FromBcd(frames & 0x3F) / 25.0;
    else if (rateFlag == 3) seconds += FromBcd(frames & 0x3F) * 1001.0 / 30000.0;
    if (p[kPgcCellCount] == 0) return;
    size_t cells = pgc + GetBE16(p, kPgcCellPlaybackOffset);
    if (GetBE16(p, kPgcCellPlaybackOffset) == 0 || cells + 24 > pgcitBytes) return;
    firstSector = GetBE32(pgcit.data(), cells + kCellFirstVobuStart);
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

int OpenTitleSet(const std::string& pathIn, CTitleSet& out, bool forceSecondCandidate) {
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
    int64_t firstSector = -1;
    ReadFirstProgramChain(ifo, out.durationSeconds, firstSector);
    out.frameRate = TitleSetFrameRate(ifo);
    if (!forceSecondCandidate && firstSector > 0 && firstSector <= CTitleSet::kMaxCellSector &&
        firstSector * kSectorSize < out.totalSize)
        out.startOffset = firstSector * kSectorSize;

    out.firstBlock.assign(CTitleSet::kFirstBlockBytes, 0);
    size_t got = ReadAcross(out.parts, out.startOffset, out.firstBlock.data(), out.firstBlock.size());
    out.totalSize -= out.startOffset;
    ScanProgramStreams(out.firstBlock.data(), got, out);
    return 1;
}

}  // namespace lumivale
