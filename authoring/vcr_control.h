#pragma once
// The camcorder's transport buttons: whether they may be used (a VCR with a
// tape in) and, when they may, the transport mode each one sends.

#include <string>

#include "core/vcr_transport.h"

namespace lumivale {

// 1 for a VCR, 0 for a camera, 2 when the device reports no type.
int VcrFlagOf(int deviceType);

// The text id of a transport mode's button label ("Play", "Stop", ...).
int TransportModeText(ETransportMode mode);

// "Device type: ...||Tape: ...||Mode: ...||Tape position: ..." of a device
// whose VcrFlagOf is vcrFlag.
std::string TransportStatusText(CVcrTransport& transport, int vcrFlag);

class CVcrControl {
public:
    explicit CVcrControl(CVcrTransport& transport) : transport_(transport) {}

    // Reads the device type and, for a VCR, asks whether a tape is in. 0
    // when the buttons work; otherwise the text id of the warning that
    // disables them (no tape, or not in VCR mode: also a camera or an
    // unknown device).
    int Check();
    // From the last Check.
    int VcrFlag() const { return vcrFlag_; }
    bool Enabled() const { return enabled_; }
    // Sends the button's mode: false (nothing sent) while the buttons are
    // disabled, or when the device refused it.
    bool Press(ETransportMode mode);
    // Stops the tape of a VCR (done when the DVD is made and on exit).
    void StopTape();

private:
    CVcrTransport& transport_;
    int vcrFlag_ = 2;
    bool enabled_ = false;
};

}  // namespace lumivale
