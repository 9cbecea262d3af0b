#pragma once
// The clocks that turn a source's pictures into output pictures at the DVD
// rate (repeating or dropping pictures), and the fade of a still picture.

#include <cstdint>

namespace lumivale {

class CFrameRateConverter {
public:
    // A NTSC-rate picture in 100 ns units, the duration a long gap is cut to.
    static constexpr int64_t kNtscFrameUnits = 333666;
    // Pictures held longer than this (100 ns units) count as a gap.
    static constexpr int64_t kGapUnits = 1000000;
    // A gap is paid back over this many following pictures.
    static constexpr int kGapSpread = 12;

    void Reset(double sourceRate, double targetRate);
    // Source times come in whole 100 ns units; a source picture that ends
    // within this of the output time has ended.
    static constexpr double kClockSlack = 1e-4;

    // True when the next output picture needs a new source picture. It may
    // need several when the source rate is higher than the output rate: the
    // pictures in between are dropped.
    bool NeedsFrame() const { return sourceClock_ <= outputClock_ + kClockSlack; }
    // Accounts for a newly taken source picture shown for `duration` (100 ns
    // units). A gap in an NTSC-rate source is spread over the following
    // pictures so that the picture before it is not frozen.
    void TakeFrame(int64_t duration);
    // One output picture has been delivered.
    void AdvanceOutput() { outputClock_ += targetDuration_; }

    double SourceClock() const { return sourceClock_; }
    double OutputClock() const { return outputClock_; }
    int64_t GapDebt() const { return gapDebt_; }

private:
    double sourceRate_ = 30000.0 / 1001.0;
    double targetDuration_ = 1001.0 / 30000.0;
    double sourceClock_ = 0.0;
    double outputClock_ = 0.0;
    int64_t gapDebt_ = 0;
    int64_t gapShare_ = 0;
};

// The duration entry (100 ns units) of a decoded picture starting at
// `start`: the time since the previous picture's start, or its own duration
// (the nominal one at `sourceRate` when it has none) for the first picture,
// after a step backwards, and after a jump of more than kMaxGapUnits, which
// is a broken time line rather than missing pictures.
inline constexpr int64_t kMaxGapUnits = 100000000;  // 10 s
inline constexpr int64_t kNoPreviousStart = INT64_MIN;
int64_t PictureDuration(int64_t start, int64_t previousStart, int64_t ownDuration, double sourceRate);

// The brightness of output picture n of a still picture shown as a fade in
// from black over `fade` pictures, `hold` pictures unchanged and a fade out
// over `fade` pictures, black afterwards: *num / *den, from 0 to 1.
void StillFadeLevel(int n, int fade, int hold, int* num, int* den);

}  // namespace lumivale
