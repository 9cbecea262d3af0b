/*
 * Works out chapter spans in seconds from a title's start: 180-second blocks for video files, even
 * steps for interval titles, and for a DVD source the programs of its title in the VTS_nn_0.IFO
 * beside it. For that, SourceIfoChapters parses the IFO, takes the title's chains from
 * TitleProgramChains and adds up cell times from CellSeconds, carrying the running time from chain
 * to chain.
 */
#include "dvdvideo/chapter_plan.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ifo_reader.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {

std::vector<CChapterSpan> VideoFileChapters(int rangeStart, int rangeEnd) {
    std::vector<CChapterSpan> plan;
    const int d = rangeEnd - rangeStart;
    // n counts the full 180-second chapters that leave 1 to 180 seconds over: d = 400 gives 219 /
    // 180 + 1 = 2, so t = 360.
    const int n = d > 180 ? ((d - 180) - 1) / 180 + 1 : 0;
    for (int i = 0; i < n; ++i) plan.push_back({180.0 * i, 180.0 * (i + 1)});
    const int t = 180 * n;
    // When more than 16 seconds remain after t, the last ten become their own chapter: d = 400
    // gives 360-390 and 390 to the end.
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
    // Runs at least once; 240 seconds at spacing 120 give 0-120, 120-240, then 240 to the end.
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
    // The top two bits pick the rate and the rest hold two BCD digits of frames: 0x52 is 25 per
    // second and 12 frames, 0.48 s.
    const int rate = (bcd[3] >> 6) == 1 ? 25 : 30;
    const int frames = ((bcd[3] >> 4) & 0x3) * 10 + (bcd[3] & 0x0F);
    return BcdTimeSeconds(bcd.data()) + double(frames) / rate;
}

}  // namespace

std::vector<size_t> TitleProgramChains(const IfoTitleSet& titleSet, int title) {
    std::vector<size_t> chains;
    const size_t t = static_cast<size_t>(std::max(title, 1));
    if (t <= titleSet.chapters.size()) {
        for (const IfoChapter& chapter : titleSet.chapters[t - 1]) {
            // pgcn is 1-based, so 0 and numbers past the chain count are skipped; each chain is
            // kept once, in first-seen order.
            if (chapter.pgcn == 0 || chapter.pgcn > titleSet.programChains.size()) continue;
            const size_t chain = chapter.pgcn - 1u;
            if (std::find(chains.begin(), chains.end(), chain) == chains.end()) chains.push_back(chain);
        }
    }
    if (chains.empty() && t <= titleSet.programChains.size()) chains.push_back(t - 1);
    return chains;
}

CSourceIfoChapters SourceIfoChapters(const std::string& sourcePath, bool skipFirstCell, int title) {
    CSourceIfoChapters out;
    std::string stem = sourcePath;
    const size_t slash = stem.find_last_of("/\\");
    const size_t dot = stem.find_last_of('.');
    // Only a dot after the last separator ends an extension; the final digit then becomes 0, so
    // VTS_01_3.VOB finds VTS_01_0.IFO.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.erase(dot);
    if (stem.size() < 5 || stem.back() < '0' || stem.back() > '9') return out;
    stem.pop_back();

    std::vector<uint8_t> bytes;
    std::string why;
    IfoTitleSet titleSet;
    if (!ReadIfoFile(stem + "0.IFO", bytes, why) || !ParseTitleSet(bytes, titleSet, why)) return out;
    out.found = true;
    out.wide = titleSet.wide ? 1 : 0;

    // Each chain's programs start chapters; a later chain's times follow
    // the chains played before it.
    double chainStart = 0.0;
    double previous = 0.0;
    bool first = true;
    for (size_t index : TitleProgramChains(titleSet, title)) {
        const IfoProgramChain& chain = titleSet.programChains[index];
        const int programs = chain.programs;
        const int cells = int(chain.cells.size());
        if (programs == 0 || cells == 0) continue;
        bool skipCell1 = first && skipFirstCell;
        // A first cell placed after the second one (beyond any title set's
        // sectors) is an introduction the disc plays elsewhere.
        if (first && cells >= 2 && chain.cells[0].firstSector > kMaxFirstCellSector &&
            chain.cells[1].firstSector < chain.cells[0].firstSector)
            skipCell1 = true;
        double played = 0.0;
        int programNumber = 1;
        // Each program starts a chapter where its entry cell begins (the
        // title's first one at 0); one whose cell is missing, at the end.
        auto startPrograms = [&](int upToCell) {
            while (programNumber <= programs && chain.programEntryCells[size_t(programNumber - 1)] <= upToCell) {
                const double start = chainStart + played;
                if (!first || programNumber > 1) {
                    out.chapters.push_back({previous, start});
                    previous = start;
                }
                ++programNumber;
            }
        };
        for (int c = skipCell1 ? 2 : 1; c <= cells; ++c) {
            startPrograms(c);
            played += CellSeconds(chain.cells[size_t(c - 1)].playbackTime);
        }
        // Programs entered past the last cell start at the chain's end. Entry cells 1, 2, 3 over
        // cells of 10, 20 and 30 s give 0-10, 10-30, then 30 onward.
        startPrograms(INT32_MAX);
        chainStart += played;
        first = false;
    }
    if (!first) out.chapters.push_back({previous, -1.0});
    return out;
}

}  // namespace lumivale
