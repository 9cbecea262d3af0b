#pragma once
// What the image writer and the recorder read a disc from: 2048-byte logical
// sectors, one after another. The folder image and an existing image file
// both serve it; tests serve it from memory.

#include <cstdint>

namespace lumivale {

class CSectorSource {
public:
    virtual ~CSectorSource() = default;
    // Number of 2048-byte sectors on the disc.
    virtual uint32_t SectorCount() const = 0;
    // Fills `out` with `count` sectors from `lba`; non-zero on success.
    virtual int ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) = 0;
};

}  // namespace lumivale
