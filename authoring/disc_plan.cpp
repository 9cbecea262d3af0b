/*
 * Turns a job's entries into the build record's titles, then estimates the video bit rate, how
 * full the disc gets and how the picture will look, for showing before a build. PlanDisc gets its
 * own copy of the record, fills in the titles and derives the bit rate in that order, and only
 * then reads the results.
 */
#include "authoring/disc_plan.h"

#include <algorithm>
#include <cstdlib>

namespace lumivale {

void SetJobTitles(CDVDParams& params, const CVideoJob& job) {
    const auto& entries = job.Entries();
    // Entries beyond kMaxTitles are dropped, and titleCount counts only the entries kept.
    const int count = std::min<int>(int(entries.size()), kMaxTitles);
    params.titleCount = count;
    for (int i = 0; i < count; ++i) {
        const JobEntry& e = entries[size_t(i)];
        // An entry whose end is not after its start counts as 0 seconds, e.g. start 30 and end 20
        // give 0.
        params.titleSeconds[size_t(i)] = e.endSeconds > e.startSeconds ? e.endSeconds - e.startSeconds : 0;
        params.titleAudioKind[size_t(i)] = e.audio == JobAudio::Ac3 ? AudioKind::kAc3 : AudioKindFor(params);
    }
}

DiscPlan PlanDisc(CDVDParams params, const CVideoJob& job) {
    SetJobTitles(params, job);
    params.DeriveBitRate();
    DiscPlan plan;
    plan.videoBitRate = params.videoBitRate;
    // discSizeText holds decimal bytes; text that does not parse gives 0, which leaves fillPercent
    // at 0.
    const double disc = double(std::strtoll(params.discSizeText.c_str(), nullptr, 10));
    if (disc > 0 && params.titleCount > 0)
        plan.fillPercent = std::clamp(params.EstimatedBytes() * 100.0 / disc, 0.0, 100.0);
    if (params.titleCount > 0) {
        if (plan.videoBitRate < kAnyResolutionFairRate)
            plan.look = PlannedLook::TooLowForAnyResolution;
        else if (params.width >= 704 && plan.videoBitRate < kFullResolutionFairRate)
            plan.look = PlannedLook::TooLowForFullResolution;
    }
    return plan;
}

}  // namespace lumivale
