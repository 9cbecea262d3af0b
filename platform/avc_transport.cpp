/*
 * Drives one camcorder node with AV/C commands through a raw1394 handle opened on the node's port.
 * Without a bus or a handle, every query returns its empty answer (none, 0 or -1), and SetMode
 * returns 0 without sending anything.
 */
#include "platform/avc_transport.h"

#include <cstdio>

#include <libavc1394/avc1394.h>
#include <libavc1394/avc1394_vcr.h>
#include <libraw1394/raw1394.h>

namespace lumivale {

namespace {

// AV/C asks may be answered late by a busy camcorder.
constexpr int kRetries = 2;

// Turns the stored void* back into the library's handle type.
raw1394handle_t Handle(void* h) { return static_cast<raw1394handle_t>(h); }

}  // namespace

CAvcTransport::CAvcTransport(const DvNode& node) : node_(node) {
    if (CIeee1394Bus::Present()) handle_ = raw1394_new_handle_on_port(node.port);
}

CAvcTransport::~CAvcTransport() {
    if (handle_) raw1394_destroy_handle(Handle(handle_));
}

int CAvcTransport::DeviceType() {
    if (!handle_) return kDeviceTypeNone;
    const nodeid_t n = nodeid_t(node_.node);
    // The VCR subunit is checked first, so a node that reports both types counts as a VCR.
    if (avc1394_check_subunit_type(Handle(handle_), n, AVC1394_SUBUNIT_TYPE_VCR)) return kDeviceTypeVcr;
    if (avc1394_check_subunit_type(Handle(handle_), n, AVC1394_SUBUNIT_TYPE_VIDEO_CAMERA)) return kDeviceTypeCamera;
    return kDeviceTypeNone;
}

int CAvcTransport::MediaPresent() {
    if (!handle_) return 0;
    // A STATUS request for the VCR subunit's medium information.
    const quadlet_t response =
        avc1394_transaction(Handle(handle_), nodeid_t(node_.node),
                            AVC1394_CTYPE_STATUS | AVC1394_SUBUNIT_TYPE_VCR | AVC1394_SUBUNIT_ID_0 |
                                AVC1394_VCR_COMMAND_MEDIUM_INFO | 0x7F7F,
                            kRetries);
    // Any response other than IMPLEMENTED counts as no medium.
    if (AVC1394_MASK_RESPONSE(response) != AVC1394_RESPONSE_IMPLEMENTED) return 0;
    return AVC1394_GET_RESPONSE_OPERAND(response, 3) != AVC1394_VCR_OPERAND_MEDIUM_INFO_NONE ? 1 : 0;
}

int CAvcTransport::SetMode(ETransportMode mode) {
    if (!handle_) return 0;
    raw1394handle_t h = Handle(handle_);
    const nodeid_t n = nodeid_t(node_.node);
    switch (mode) {
    case ETransportMode::kPlay: avc1394_vcr_play(h, n); break;
    case ETransportMode::kStop: avc1394_vcr_stop(h, n); break;
    case ETransportMode::kPause: avc1394_vcr_pause(h, n); break;
    case ETransportMode::kFastForward: avc1394_vcr_forward(h, n); break;
    case ETransportMode::kRewind: avc1394_vcr_rewind(h, n); break;
    // Trick play at the camcorder's next speed up, forward or backward.
    case ETransportMode::kFastPlayForward: avc1394_vcr_trick_play(h, n, 1); break;
    case ETransportMode::kFastPlayReverse: avc1394_vcr_trick_play(h, n, -1); break;
    default: return 0;
    }
    // Recorded once the command has been issued, whatever the camcorder answered. An unknown mode
    // returns 0 and leaves the recorded mode unchanged.
    mode_ = mode;
    return 1;
}

double CAvcTransport::TapeSeconds() {
    if (!handle_) return -1.0;
    char code[16] = {};
    if (avc1394_vcr_get_timecode2(Handle(handle_), nodeid_t(node_.node), code) < 0) return -1.0;
    int h = 0, m = 0, s = 0, f = 0;
    // The time code reads hours:minutes:seconds:frames, and the frames are dropped, so 01:02:03:10
    // gives 3723 seconds. A code in any other form gives -1.
    if (std::sscanf(code, "%d:%d:%d:%d", &h, &m, &s, &f) != 4) return -1.0;
    return h * 3600.0 + m * 60.0 + s;
}

}  // namespace lumivale
