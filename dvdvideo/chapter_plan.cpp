#include "dvdvideo/chapter_plan.h"

#include <cstdio>
#include <memory>

#include "core/byte_io.h"
#include "core/media_time.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {

std::vector<CChapterSpan> VideoFileChapters(int rangeStart, int rangeEnd) {
    std::vector<CChapterSpan> plan;
    const int d = rangeEnd - rangeStart;
    const int n = d > 180 ? ((d - 180) - 1) / 180 + 1 : 0;
    for (int i = 0; i < n; ++i) plan.push_back({180.0 * i, 180.0 * (i + 1)});
    const int t = 180 * n;
    if (rangeStart + t < rangeEnd - 16 && d > 16) {
        plan.push_back({double(t), double(d - 10)});
        plan.push_back({double(d - 10), -1.0});
    } else {
        plan.push_back({double(t), -1.0});
    }
    return plan;
}

std::vector<CChapterSpan> IntervalChapters(int totalSeconds, int spacing) {
    std::vector<CChapterSpan> plan;
    if (totalSeconds <= 0) return {{0.0, -1.0}};
    if (spacing <= 0) spacing = 120;
    int start = 0;
    do {
        plan.push_back({double(start), double(start + spacing)});
        start += spacing;
    } while (start < totalSeconds);
    plan.push_back({double(start), -1.0});
    return plan;
}

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

double CellSeconds(const uint8_t* bcd) {
    const int rate = (bcd[3] >> 6) == 1 ? 25 : 30;
    const int frames = ((bcd[3] >> 4) & 0x3) * 10 + (bcd[3] & 0x0F);
    return BcdTimeSeconds(bcd) + double(frames) / rate;
}

}  // namespace

CSourceIfoChapters SourceIfoChapters(const std::string& sourcePath, bool skipFirstCell) {
    CSourceIfoChapters out;
    std::string stem = sourcePath;
    const size_t slash = stem.find_last_of("/\\");
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.erase(dot);
    if (stem.size() < 5 || stem.back() < '0' || stem.back() > '9') return out;
    stem.pop_back();
    const std::string ifoPath = stem + "0.IFO";

    std::unique_ptr<FILE, FileCloser> f(std::fopen(ifoPath.c_str(), "rb"));
    if (!f) return out;
    uint8_t mat[kSectorSize];
    if (std::fread(mat, 1, sizeof mat, f.get()) != sizeof mat) return out;
    out.found = true;
    out.wide = ((mat[VTSI_MAT::VTS_VIDEO_ATTR] >> 2) & 3) == 3;

    const uint32_t pgcitSector = GetBE32(mat, VTSI_MAT::VTS_PGCIT);
    constexpr size_t kTableBytes = 48000;
    std::vector<uint8_t> t(kTableBytes, 0);
    if (std::fseek(f.get(), long(pgcitSector) * kSectorSize, SEEK_SET) != 0) return out;
    const size_t got = std::fread(t.data(), 1, t.size(), f.get());
    if (got < 16) return out;

    // Every offset below comes from the file: check it against what was read.
    const size_t pgc = GetBE32(t.data(), 12);
    if (pgc + PGC::SIZE > got) return out;
    const int programs = t[pgc + PGC::NR_OF_PROGRAMS];
    const int cells = t[pgc + PGC::NR_OF_CELLS];
    if (programs == 0 || cells == 0) return out;
    const size_t map = pgc + GetBE16(t.data(), pgc + PGC::PROGRAM_MAP_OFFSET);
    const size_t playback = pgc + GetBE16(t.data(), pgc + PGC::CELL_PLAYBACK_OFFSET);
    if (map + size_t(programs) > got || playback + CELL_PLAYBACK::SIZE * size_t(cells) > got)
        return out;

    auto cellAt = [&](int i) { return t.data() + playback + CELL_PLAYBACK::SIZE * size_t(i); };
    bool skipCell1 = skipFirstCell;
    if (cells >= 2) {
        const uint32_t first1 = GetBE32(cellAt(0), CELL_PLAYBACK::FIRST_SECTOR);
        const uint32_t first2 = GetBE32(cellAt(1), CELL_PLAYBACK::FIRST_SECTOR);
        if (first1 > 2000007 && first2 < first1) skipCell1 = true;
    }

    double previous = 0.0;
    for (int k = 2; k <= programs; ++k) {
        const int entryCell = t[map + size_t(k - 1)];
        double start = 0.0;
        for (int c = skipCell1 ? 2 : 1; c < entryCell && c <= cells; ++c) start += CellSeconds(cellAt(c - 1) + CELL_PLAYBACK::PLAYBACK_TIME);
        out.chapters.push_back({previous, start});
        previous = start;
    }
    out.chapters.push_back({previous, -1.0});
    return out;
}

}  // namespace lumivale
