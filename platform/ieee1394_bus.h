#pragma once
// The DV camcorders on this machine's IEEE 1394 buses, found through
// libraw1394 and librom1394. The libraries are asked only when the kernel
// offers a bus (a /dev/fw* or /dev/raw1394 node): elsewhere there is none.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

struct DvNode {
    int port = 0;
    int node = 0;
    uint64_t guid = 0;
    std::string label;  // the configuration ROM's text, may be empty
    // kDeviceTypeVcr when it has a tape subunit, kDeviceTypeCamera when it
    // has a camera subunit only, else kDeviceTypeNone.
    int deviceType = 0;
};

class CIeee1394Bus {
public:
    // True when the kernel offers an IEEE 1394 bus to user programs.
    static bool Present();
    // The AV/C nodes with a tape or camera subunit, in port and node order;
    // empty without a bus.
    static std::vector<DvNode> DvNodes();
    // The GUID as FFmpeg's iec61883 input and our device names write it.
    static std::string GuidText(uint64_t guid);
};

}  // namespace lumivale
