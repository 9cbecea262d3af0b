#pragma once
// The tape of a recorded file standing in for a camcorder in VCR mode: a
// tape as long as the file, its position moving with the transport mode
// (forward at play speed while playing, faster while winding or fast
// playing, still when stopped or paused), never past either end.

#include <functional>

#include "core/vcr_transport.h"

namespace lumivale {

class CSimulatedVcr final : public CVcrTransport {
public:
    // Seconds on a steady clock; tests give their own.
    using Clock = std::function<double()>;
    // Winding speed of fast forward and rewind, and of the fast play modes,
    // in tape seconds per second.
    static constexpr double kWindSpeed = 10.0;
    static constexpr double kFastPlaySpeed = 5.0;

    // A tape of tapeSeconds (when tapeIn) in a device of deviceType.
    explicit CSimulatedVcr(double tapeSeconds, bool tapeIn = true, int deviceType = kDeviceTypeVcr,
                           Clock clock = {});

    int DeviceType() override { return deviceType_; }
    // Answered only with a tape in.
    int MediaPresent() override { return tapeIn_ ? 1 : 0; }
    // Refused without a tape or in a device that has no tape transport.
    int SetMode(ETransportMode mode) override;
    ETransportMode Mode() const override { return mode_; }
    double TapeSeconds() override;

    // Tape seconds per second in a mode.
    static double Speed(ETransportMode mode);

private:
    double Now() const;

    double tapeSeconds_;
    bool tapeIn_;
    int deviceType_;
    Clock clock_;
    ETransportMode mode_ = ETransportMode::kStop;
    double position_ = 0.0;  // where the tape was when the mode was set
    double since_ = 0.0;     // clock time of that
};

}  // namespace lumivale
