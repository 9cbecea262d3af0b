/*
 * Finds the AV/C camcorders and tape decks on the IEEE 1394 buses. Present looks for the kernel's
 * device nodes first, so the libraries are only asked when a bus exists. DvNodes then uses a
 * short-lived probe handle to read the port list, opens one handle per port, reads each node's
 * configuration ROM and keeps the AV/C nodes, typed by their subunits. GuidText writes a GUID as
 * fixed-width hex.
 */
#include "platform/ieee1394_bus.h"

#include <dirent.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <libavc1394/avc1394.h>
#include <libavc1394/rom1394.h>
#include <libraw1394/raw1394.h>

#include "core/vcr_transport.h"

namespace lumivale {

namespace {

constexpr int kMaxPorts = 16;

// Matches /dev entries named "fw" followed by a digit (fw0, fw12); a bare "fw" or "fwx" does not
// count.
bool HasFirewireNode() {
    DIR* dev = ::opendir("/dev");
    if (!dev) return false;
    bool found = false;
    while (const dirent* e = ::readdir(dev)) {
        if (std::strncmp(e->d_name, "fw", 2) == 0 && e->d_name[2] >= '0' && e->d_name[2] <= '9') {
            found = true;
            break;
        }
    }
    ::closedir(dev);
    return found;
}

}  // namespace

bool CIeee1394Bus::Present() { return ::access("/dev/raw1394", F_OK) == 0 || HasFirewireNode(); }

std::string CIeee1394Bus::GuidText(uint64_t guid) {
    char text[24];
    // "0x" plus 16 zero-padded hex digits is 18 characters and the terminator, within the 24
    // bytes; for example 0x80004601 gives "0x0000000080004601".
    std::snprintf(text, sizeof text, "0x%016" PRIx64, guid);
    return text;
}

std::vector<DvNode> CIeee1394Bus::DvNodes() {
    std::vector<DvNode> nodes;
    if (!Present()) return nodes;
    raw1394handle_t probe = raw1394_new_handle();
    if (!probe) return nodes;
    raw1394_portinfo ports[kMaxPorts];
    // The probe handle serves only to read the port list and is gone before per-port handles are
    // opened; the loop also stops at kMaxPorts, the size of the array.
    const int portCount = raw1394_get_port_info(probe, ports, kMaxPorts);
    raw1394_destroy_handle(probe);
    for (int port = 0; port < portCount && port < kMaxPorts; ++port) {
        raw1394handle_t handle = raw1394_new_handle_on_port(port);
        if (!handle) continue;
        const int count = raw1394_get_nodecount(handle);
        for (int n = 0; n < count; ++n) {
            rom1394_directory dir;
            // A node whose ROM cannot be read is skipped.
            if (rom1394_get_directory(handle, nodeid_t(n), &dir) < 0) continue;
            if (rom1394_get_node_type(&dir) == ROM1394_NODE_TYPE_AVC) {
                DvNode node;
                node.port = port;
                node.node = n;
                node.guid = rom1394_get_guid(handle, nodeid_t(n));
                node.label = dir.label ? dir.label : "";
                // The tape subunit is asked first, so a device with both tape and camera subunits
                // counts as a VCR; with neither, deviceType keeps its default.
                if (avc1394_check_subunit_type(handle, nodeid_t(n), AVC1394_SUBUNIT_TYPE_VCR))
                    node.deviceType = kDeviceTypeVcr;
                else if (avc1394_check_subunit_type(handle, nodeid_t(n), AVC1394_SUBUNIT_TYPE_VIDEO_CAMERA))
                    node.deviceType = kDeviceTypeCamera;
                nodes.push_back(node);
            }
            rom1394_free_directory(&dir);
        }
        raw1394_destroy_handle(handle);
    }
    return nodes;
}

}  // namespace lumivale
