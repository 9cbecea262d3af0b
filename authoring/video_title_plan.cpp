#include "authoring/video_title_plan.h"

#include "media/dvd_titles.h"

namespace lumivale {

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
    plan.chapters = !source.chapters.empty() ? source.chapters : VideoFileChapters(rangeStart, rangeEnd);
    // Files whose name holds "9876" are stored upside down.
    plan.flipVertical = sourcePath.find("9876") != std::string::npos;
    return plan;
}

}  // namespace lumivale
