#pragma once
// The tape transport of a DV camcorder on an IEEE 1394 bus, driven with
// AV/C VCR commands through libavc1394. Made only for a node that
// CIeee1394Bus found, so only where a bus exists.

#include <cstdint>

#include "core/vcr_transport.h"
#include "platform/ieee1394_bus.h"

namespace lumivale {

class CAvcTransport final : public CVcrTransport {
public:
    explicit CAvcTransport(const DvNode& node);
    ~CAvcTransport() override;
    CAvcTransport(const CAvcTransport&) = delete;
    CAvcTransport& operator=(const CAvcTransport&) = delete;

    // False when the node's port could not be opened.
    bool IsOpen() const { return handle_ != nullptr; }

    int DeviceType() override;
    // The VCR subunit's medium information names a cassette.
    int MediaPresent() override;
    int SetMode(ETransportMode mode) override;
    ETransportMode Mode() const override { return mode_; }
    // From the tape's time code.
    double TapeSeconds() override;

private:
    DvNode node_;
    void* handle_ = nullptr;  // raw1394handle_t
    ETransportMode mode_ = ETransportMode::kStop;
};

}  // namespace lumivale
