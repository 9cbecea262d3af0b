/*
 * Helpers for frame-rate conversion: a source clock that spreads a long gap over later frames, a
 * picture's duration from timestamps, and a still picture's fade level.
 */
#include "media/frame_rate_converter.h"

namespace lumivale {

void CFrameRateConverter::Reset(double sourceRate, double targetRate) {
    sourceRate_ = sourceRate;
    targetDuration_ = targetRate > 0.0 ? 1.0 / targetRate : 1.0;
    sourceClock_ = 0.0;
    outputClock_ = 0.0;
    gapDebt_ = 0;
    gapShare_ = 0;
}

void CFrameRateConverter::TakeFrame(int64_t duration) {
    // For a source near 30 pictures a second, a frame longer than kGapUnits counts as one NTSC
    // frame; the excess is added back in shares of gapDebt_ / kGapSpread to the following frames,
    // the last taking the remainder.
    if (sourceRate_ > 29.9 && sourceRate_ < 30.1 && duration > kGapUnits) {
        gapDebt_ += duration - kNtscFrameUnits;
        gapShare_ = gapDebt_ / kGapSpread;
        duration = kNtscFrameUnits;
    }
    if (gapDebt_ > gapShare_) {
        duration += gapShare_;
        gapDebt_ -= gapShare_;
    } else {
        duration += gapDebt_;
        gapDebt_ = 0;
        gapShare_ = 0;
    }
    sourceClock_ += static_cast<double>(duration) / 10000000.0;
}

int64_t PictureDuration(int64_t start, int64_t previousStart, int64_t ownDuration, double sourceRate) {
    if (previousStart != kNoPreviousStart && start > previousStart && start - previousStart <= kMaxGapUnits)
        return start - previousStart;
    if (ownDuration > 0) return ownDuration;
    return static_cast<int64_t>(1e7 / (sourceRate > 0.0 ? sourceRate : 30000.0 / 1001.0));
}

void StillFadeLevel(int n, int fade, int hold, int* num, int* den) {
    *den = fade > 0 ? fade : 1;
    if (fade > 0 && n < fade) *num = n;
    else if (n < fade + hold) *num = *den;
    else if (fade > 0 && n < 2 * fade + hold) *num = 2 * fade + hold - n;
    else *num = 0;
}

}  // namespace lumivale
