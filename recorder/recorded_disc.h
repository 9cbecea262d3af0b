#pragma once
// The disc in a recorder as sectors: what was recorded, read back through
// READ(10). It lets a burned disc be held against its image, and be checked
// as a DVD like a folder or an image file.

#include <cstdint>

#include "discimage/sector_source.h"
#include "recorder/cdrdrv.h"

namespace lumivale {

class CRecordedDisc final : public CSectorSource {
public:
    // `sectors` recorded sectors (from READ CAPACITY, or the image's length).
    CRecordedDisc(CCDRDRV& drive, uint32_t sectors) : drive_(drive), sectors_(sectors) {}

    uint32_t SectorCount() const override { return sectors_; }
    int ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) override {
        if (uint64_t(lba) + count > sectors_) return 0;
        return drive_.Read(lba, out, int(count)) == 0 ? 1 : 0;
    }

private:
    CCDRDRV& drive_;
    uint32_t sectors_;
};

}  // namespace lumivale
