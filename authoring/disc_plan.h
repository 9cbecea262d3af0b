#pragma once
// What a job's titles would take of the disc: the video bit rate the build
// derives for them and how full the disc ends up, shown before a build.

#include "authoring/video_job.h"
#include "core/dvd_params.h"

namespace lumivale {

struct DiscPlan {
    double videoBitRate = 0.0;  // bit/s
    double fillPercent = 0.0;   // of the disc size, 0..100
};

// `params` is the build record of the settings in force (its title list is
// ignored: the job's entries and their ranges are the titles).
DiscPlan PlanDisc(CDVDParams params, const CVideoJob& job);

// Fills the build record's title list from the job: each entry's range and
// audio kind (AC-3 sources keep theirs).
void SetJobTitles(CDVDParams& params, const CVideoJob& job);

}  // namespace lumivale
