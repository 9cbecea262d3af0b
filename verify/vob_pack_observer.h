#pragma once
// A check that follows the packs of a title set's VOBs as the scan reads
// them, in order, instead of keeping records of every pack: it sees each
// pack whose header is sound, with the part it is in.

#include <cstdint>

#include "verify/vob_set_scan.h"

namespace lumivale {

class CVobPackObserver {
public:
    virtual ~CVobPackObserver() = default;
    // One 2048-byte pack, sector `sectorInPart` of `part`.
    virtual void Pack(const uint8_t* pack, const VobPart& part, uint32_t sectorInPart) = 0;
};

}  // namespace lumivale
