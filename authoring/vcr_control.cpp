#include "authoring/vcr_control.h"

#include "core/ui_text.h"

namespace lumivale {

int VcrFlagOf(int deviceType) {
    if (deviceType == kDeviceTypeVcr) return 1;
    if (deviceType == kDeviceTypeCamera) return 0;
    return 2;
}

int TransportModeText(ETransportMode mode) {
    switch (mode) {
    case ETransportMode::kPlay: return text::kVcrPlay;
    case ETransportMode::kStop: return text::kVcrStop;
    case ETransportMode::kPause: return text::kVcrPause;
    case ETransportMode::kFastForward: return text::kVcrFastForward;
    case ETransportMode::kRewind: return text::kVcrRewind;
    case ETransportMode::kFastPlayForward: return text::kVcrFastPlayForward;
    case ETransportMode::kFastPlayReverse: return text::kVcrFastPlayReverse;
    }
    return text::kVcrStop;
}

int CVcrControl::Check() {
    vcrFlag_ = VcrFlagOf(transport_.DeviceType());
    enabled_ = false;
    if (vcrFlag_ != 1) return text::kNotVcrModeVcrDisabled;
    if (!transport_.MediaPresent()) return text::kNoTapeVcrDisabled;
    enabled_ = true;
    return 0;
}

bool CVcrControl::Press(ETransportMode mode) { return enabled_ && transport_.SetMode(mode) != 0; }

void CVcrControl::StopTape() {
    if (vcrFlag_ == 1) transport_.SetMode(ETransportMode::kStop);
}

}  // namespace lumivale
