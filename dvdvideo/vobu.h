#pragma once
// One navigation pack (PCI and DSI) of a video object unit, kept in memory so
// that its forward pointers can be patched before it is written again.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/media_time.h"

namespace lumivale {

class CVOBU {
public:
    CVOBU();
    virtual ~CVOBU() = default;

    // The pack's own logical sector (NV_PCK_LBN of its PCI).
    uint32_t GetSector() const;

    uint8_t* Data() { return pack_.data(); }
    const uint8_t* Data() const { return pack_.data(); }
    // Writers of PCI and DSI fields by their offsets within each table.
    void PutPci32(size_t off, uint32_t v);
    void PutDsi32(size_t off, uint32_t v);
    void PutDsi16(size_t off, uint32_t v);
    uint32_t GetPci32(size_t off) const;
    uint32_t GetDsi32(size_t off) const;
    uint32_t GetDsi16(size_t off) const;
    uint8_t* Pci();
    uint8_t* Dsi();
    // The headers of the PCI and DSI packets (after the pack and system headers).
    void PutPacketHeaders();

private:
    std::array<uint8_t, kSectorSize> pack_{};
};

}  // namespace lumivale
