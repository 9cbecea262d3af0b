#pragma once
// The chapter plans of the three kinds of title: where each chapter starts
// and ends, in seconds from the start of the title.

#include <cstddef>
#include <string>
#include <vector>

namespace lumivale {

struct IfoTitleSet;

struct CChapterSpan {
    double start = 0.0;
    double end = -1.0;  // -1: runs to the end of the title
};

// Video files: 180-second chapters, the last ten seconds a chapter of their
// own when more than 16 seconds remain after the last full one.
std::vector<CChapterSpan> VideoFileChapters(int rangeStart, int rangeEnd);
// Slide shows and camcorder tapes: chapters every `spacing` seconds.
std::vector<CChapterSpan> IntervalChapters(int totalSeconds, int spacing = 120);

// What the caller decided about a video-file title before it is built.
struct CVideoTitlePlan {
    int rangeStart = 0;     // seconds of the source where the title starts
    int rangeEnd = 0;       // ... and ends (0: not known)
    std::vector<CChapterSpan> chapters;  // empty: 180-second chapters over the range
    int wide = -1;          // 1: the pictures are 16:9, 0: 4:3, -1: as the encoder decides
    bool flipVertical = false;

    // A plain range: automatic chapters, the aspect the encoder decides.
    static CVideoTitlePlan Range(int start, int end) {
        CVideoTitlePlan plan;
        plan.rangeStart = start;
        plan.rangeEnd = end;
        return plan;
    }
};

struct CSourceIfoChapters {
    std::vector<CChapterSpan> chapters;  // empty: use the automatic plan
    int wide = 0;                        // the source's display aspect is 16:9
    bool found = false;                  // the source IFO was readable
};
// The program chains (0-based, in playing order) of title `title` (1.., the
// number inside the title set; 0 the first): those its chapters point to,
// each once; without a chapter table for it, the chain of the same number.
// Empty when the title set has no such title.
std::vector<size_t> TitleProgramChains(const IfoTitleSet& titleSet, int title);

// The chapters of a DVD source: for a path ending in VTS_nn_k(.VOB) the
// programs of title `title` (as above) of VTS_nn_0.IFO beside it, one after
// the other over its program chains. skipFirstCell: the first cell is left
// out of the times (a flag the media side may raise for such sources).
CSourceIfoChapters SourceIfoChapters(const std::string& sourcePath, bool skipFirstCell, int title = 0);

}  // namespace lumivale
