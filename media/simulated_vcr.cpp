/*
 * Keeps the tape position without a timer: SetMode folds the time spent in the old mode into
 * position_ and restarts the clock, and TapeSeconds works forward from there at the current mode's
 * speed.
 */
#include "media/simulated_vcr.h"

#include <algorithm>
#include <chrono>

namespace lumivale {

CSimulatedVcr::CSimulatedVcr(double tapeSeconds, bool tapeIn, int deviceType, Clock clock)
    : tapeSeconds_(std::max(0.0, tapeSeconds)), tapeIn_(tapeIn), deviceType_(deviceType), clock_(std::move(clock)) {
    since_ = Now();
}

double CSimulatedVcr::Now() const {
    if (clock_) return clock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CSimulatedVcr::Speed(ETransportMode mode) {
    switch (mode) {
    case ETransportMode::kPlay: return 1.0;
    case ETransportMode::kFastForward: return kWindSpeed;
    case ETransportMode::kRewind: return -kWindSpeed;
    case ETransportMode::kFastPlayForward: return kFastPlaySpeed;
    case ETransportMode::kFastPlayReverse: return -kFastPlaySpeed;
    default: return 0.0;
    }
}

double CSimulatedVcr::TapeSeconds() {
    if (!tapeIn_) return -1.0;
    // Example: two seconds into a rewind that began at 15 s gives 15 - 10 * 2 = -5, which clamps
    // to 0, so the tape rests at its start.
    return std::clamp(position_ + Speed(mode_) * (Now() - since_), 0.0, tapeSeconds_);
}

int CSimulatedVcr::SetMode(ETransportMode mode) {
    if (!tapeIn_ || deviceType_ != kDeviceTypeVcr) return 0;
    position_ = TapeSeconds();
    since_ = Now();
    mode_ = mode;
    return 1;
}

}  // namespace lumivale
