#pragma once
// What a video file's title will be, decided before it is built: its range,
// its chapters (a DVD source's own, else every 180 seconds), its aspect when
// a DVD source says it, and the vertical flip its file name asks for.

#include <string>

#include "dvdvideo/chapter_plan.h"

namespace lumivale {

// skipFirstSourceCell leaves a DVD source's first cell out of its chapter
// times (for sources whose first cell is not played).
CVideoTitlePlan PlanVideoTitle(const std::string& sourcePath, int rangeStart, int rangeEnd,
                               bool skipFirstSourceCell = false);

}  // namespace lumivale
