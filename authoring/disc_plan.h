#pragma once
// What a job's titles would take of the disc: the video bit rate the build
// derives for them and how full the disc ends up, shown before a build.

#include "authoring/video_job.h"
#include "core/dvd_params.h"

namespace lumivale {

// Below these video rates MPEG-2 pictures turn visibly blocky: full
// resolution (704 or 720 wide) wants 2.5 Mbit/s, half resolution 1.2 Mbit/s.
inline constexpr double kFullResolutionFairRate = 2500000.0;
inline constexpr double kAnyResolutionFairRate = 1200000.0;

// How the planned video will look.
enum class PlannedLook {
    Fair,
    TooLowForFullResolution,  // half resolution would still look fair
    TooLowForAnyResolution,
};

struct DiscPlan {
    double videoBitRate = 0.0;  // bit/s
    double fillPercent = 0.0;   // of the disc size, 0..100
    PlannedLook look = PlannedLook::Fair;
};

// `params` is the build record of the settings in force (its title list is
// ignored: the job's entries and their ranges are the titles).
DiscPlan PlanDisc(CDVDParams params, const CVideoJob& job);

// Fills the build record's title list from the job: each entry's range and
// audio kind (AC-3 sources keep theirs).
void SetJobTitles(CDVDParams& params, const CVideoJob& job);

}  // namespace lumivale
