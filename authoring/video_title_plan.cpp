#include "authoring/video_title_plan.h"

#include <algorithm>

#include "media/dvd_titles.h"

namespace lumivale {

namespace {

// A DVD source's chapters (seconds of the source) as seconds of a title that
// plays [rangeStart, rangeEnd) of it: those that begin inside the range, the
// first from the title's start.
std::vector<CChapterSpan> ChaptersOfRange(const std::vector<CChapterSpan>& source, int rangeStart, int rangeEnd) {
    std::vector<CChapterSpan> out;
    const double length = rangeEnd > rangeStart ? double(rangeEnd - rangeStart) : -1.0;
    for (const CChapterSpan& span : source) {
        if (span.end >= 0 && span.end <= rangeStart) continue;  // over before the range
        const double start = std::max(0.0, span.start - rangeStart);
        if (length >= 0 && start >= length) break;               // begins after it
        const double end = span.end < 0 ? -1.0 : span.end - rangeStart;
        out.push_back({start, end});
    }
    if (!out.empty()) {
        out.front().start = 0.0;
        out.back().end = -1.0;
    }
    return out;
}

}  // namespace

CVideoTitlePlan PlanVideoTitle(const std::string& sourcePath, int rangeStart, int rangeEnd,
                               bool skipFirstSourceCell) {
    CVideoTitlePlan plan;
    plan.rangeStart = rangeStart;
    plan.rangeEnd = rangeEnd;
    std::string file;
    int title = 0;
    SplitDvdTitleSource(sourcePath, file, title);
    const CSourceIfoChapters source = SourceIfoChapters(file, skipFirstSourceCell, title);
    if (source.found) plan.wide = source.wide;
    plan.chapters = ChaptersOfRange(source.chapters, rangeStart, rangeEnd);
    if (plan.chapters.empty()) plan.chapters = VideoFileChapters(rangeStart, rangeEnd);
    // Files whose name holds "9876" are stored upside down.
    plan.flipVertical = sourcePath.find("9876") != std::string::npos;
    return plan;
}

}  // namespace lumivale
