#pragma once
// The tape transport of a camcorder in VCR mode: what it is (VCR, camera or
// unknown), whether a tape is in, and the transport modes its buttons send.
// A DV camcorder on an IEEE 1394 bus answers through AV/C commands; a
// recorded file standing in for a camcorder answers from a simulated tape.

namespace lumivale {

// Device types as the camcorder reports them.
inline constexpr int kDeviceTypeNone = 0;  // no value reported
inline constexpr int kDeviceTypeVcr = 4104;
inline constexpr int kDeviceTypeCamera = 4996;

// The status asked for to learn whether a tape is in.
inline constexpr int kMediaPresentStatus = 4607;

// Transport modes, one per button.
enum class ETransportMode : int {
    kPlay = 4296,
    kStop = 4297,
    kPause = 4298,
    kFastForward = 4300,
    kRewind = 4301,
    kFastPlayForward = 5029,
    kFastPlayReverse = 5031,
};

class CVcrTransport {
public:
    virtual ~CVcrTransport() = default;
    // kDeviceTypeVcr, kDeviceTypeCamera or kDeviceTypeNone.
    virtual int DeviceType() = 0;
    // Asks for the kMediaPresentStatus status; non-zero when the device
    // answered it (only that success says a tape is in).
    virtual int MediaPresent() = 0;
    // Sends a transport mode; non-zero when the device took it.
    virtual int SetMode(ETransportMode mode) = 0;
    // The mode last taken (kStop before any).
    virtual ETransportMode Mode() const = 0;
    // The tape position in seconds; negative when the device does not say.
    virtual double TapeSeconds() = 0;
};

}  // namespace lumivale
