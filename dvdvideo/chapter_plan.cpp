#include "dvdvideo/chapter_plan.h"

#include <array>

#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ifo_reader.h"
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

// A cell's playback time with its frames counted at the nominal 25 or 30 per
// second.
double CellSeconds(const std::array<uint8_t, 4>& bcd) {
    const int rate = (bcd[3] >> 6) == 1 ? 25 : 30;
    const int frames = ((bcd[3] >> 4) & 0x3) * 10 + (bcd[3] & 0x0F);
    return BcdTimeSeconds(bcd.data()) + double(frames) / rate;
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

    std::vector<uint8_t> bytes;
    std::string why;
    IfoTitleSet titleSet;
    if (!ReadIfoFile(stem + "0.IFO", bytes, why) || !ParseTitleSet(bytes, titleSet, why)) return out;
    out.found = true;
    out.wide = titleSet.wide ? 1 : 0;

    const IfoProgramChain& chain = titleSet.programChains.front();
    const int programs = chain.programs;
    const int cells = int(chain.cells.size());
    if (programs == 0 || cells == 0) return out;
    bool skipCell1 = skipFirstCell;
    // A first cell placed after the second one (beyond any title set's
    // sectors) is an introduction the disc plays elsewhere.
    if (cells >= 2 && chain.cells[0].firstSector > kMaxFirstCellSector && chain.cells[1].firstSector < chain.cells[0].firstSector)
        skipCell1 = true;

    double previous = 0.0;
    for (int k = 2; k <= programs; ++k) {
        const int entryCell = chain.programEntryCells[size_t(k - 1)];
        double start = 0.0;
        for (int c = skipCell1 ? 2 : 1; c < entryCell && c <= cells; ++c)
            start += CellSeconds(chain.cells[size_t(c - 1)].playbackTime);
        out.chapters.push_back({previous, start});
        previous = start;
    }
    out.chapters.push_back({previous, -1.0});
    return out;
}

}  // namespace lumivale
