/*
 * Decides whether a camcorder's transport buttons may be used and turns the device's state into
 * status text. The device type becomes a flag (1 VCR, 0 camera, 2 anything else). Check stores
 * that flag and whether the buttons are enabled, and Press and StopTape act on the device only as
 * that stored state allows, so Check must run before Press can send anything.
 */
#include "authoring/vcr_control.h"

#include "authoring/video_job.h"
#include "core/ui_text.h"

namespace lumivale {

int VcrFlagOf(int deviceType) {
    if (deviceType == kDeviceTypeVcr) return 1;
    if (deviceType == kDeviceTypeCamera) return 0;
    // Any other type, an unknown one included, gives 2.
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
    // Reached only for a mode value outside the listed ones, which is labelled as Stop.
    return text::kVcrStop;
}

std::string TransportStatusText(CVcrTransport& transport, int vcrFlag) {
    const int typeText = vcrFlag == 1 ? text::kDeviceTypeVcrName : vcrFlag == 0 ? text::kDeviceTypeCameraName
                                                                                : text::kDeviceTypeUnknownName;
    const double position = transport.TapeSeconds();
    // Tape presence is asked of the device only for a VCR; a camera or unknown device always shows
    // no tape.
    const bool tape = vcrFlag == 1 && transport.MediaPresent();
    return FormatText(text::kVcrStatus, GetText(typeText).c_str(), GetText(tape ? text::kTapeIn : text::kNoTape).c_str(),
                      GetText(TransportModeText(transport.Mode())).c_str(),
                      position < 0 ? "-" : FormatHms(int(position)).c_str());
}

int CVcrControl::Check() {
    vcrFlag_ = VcrFlagOf(transport_.DeviceType());
    // Cleared first, so every early return leaves the buttons disabled.
    enabled_ = false;
    if (vcrFlag_ != 1) return text::kNotVcrModeVcrDisabled;
    if (!transport_.MediaPresent()) return text::kNoTapeVcrDisabled;
    enabled_ = true;
    return 0;
}

bool CVcrControl::Press(ETransportMode mode) { return enabled_ && transport_.SetMode(mode) != 0; }

void CVcrControl::StopTape() {
    // Uses the flag from the last Check; before any Check it is 2 and nothing is sent.
    if (vcrFlag_ == 1) transport_.SetMode(ETransportMode::kStop);
}

}  // namespace lumivale
