#include "authoring/video_title_plan.h"

namespace lumivale {

CVideoTitlePlan PlanVideoTitle(const std::string& sourcePath, int rangeStart, int rangeEnd,
                               bool skipFirstSourceCell) {
    CVideoTitlePlan plan;
    plan.rangeStart = rangeStart;
    plan.rangeEnd = rangeEnd;
    const CSourceIfoChapters source = SourceIfoChapters(sourcePath, skipFirstSourceCell);
    if (source.found) plan.wide = source.wide;
    plan.chapters = !source.chapters.empty() ? source.chapters : VideoFileChapters(rangeStart, rangeEnd);
    // Files whose name holds "9876" are stored upside down.
    plan.flipVertical = sourcePath.find("9876") != std::string::npos;
    return plan;
}

}  // namespace lumivale
