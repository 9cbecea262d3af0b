/*
 * Compares a disc with an image kStep sectors at a time. Each step reads the image first, then the
 * disc, into two buffers one step long. The run ends with the sector concerned at the first
 * cancellation, unreadable step, unreadable disc sector or differing sector. An image of 0 sectors
 * gives kSame at sector 0.
 */
#include "discimage/sector_compare.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumivale {

namespace {

constexpr uint32_t kSectorBytes = 2048;
constexpr uint32_t kStep = 512;  // 1 MiB a read

// The first sector of `count` from `lba` at which the two buffers differ.
uint32_t FirstDifferent(const uint8_t* a, const uint8_t* b, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(a + size_t(i) * kSectorBytes, b + size_t(i) * kSectorBytes, kSectorBytes) != 0) return i;
    return count;
}

}  // namespace

SectorComparison CompareSectors(CSectorSource& disc, CSectorSource& image, CProgress* progress) {
    const uint32_t total = image.SectorCount();
    std::vector<uint8_t> fromDisc(size_t(kStep) * kSectorBytes), fromImage(fromDisc.size());
    for (uint32_t lba = 0; lba < total; lba += kStep) {
        if (progress && progress->IsCancelled()) return {SectorComparison::EResult::kCancelled, lba};
        const uint32_t n = std::min(kStep, total - lba);
        if (!image.ReadSectors(lba, n, fromImage.data())) return {SectorComparison::EResult::kImageUnreadable, lba};
        // A failed step is read again one sector at a time so that the first bad sector is named.
        // If every sector reads on its own, the whole step is read once more, and only a second
        // failure is charged to the step's first sector.
        if (!disc.ReadSectors(lba, n, fromDisc.data())) {
            // Narrow down to the first sector that cannot be read.
            for (uint32_t i = 0; i < n; ++i)
                if (!disc.ReadSectors(lba + i, 1, fromDisc.data())) return {SectorComparison::EResult::kDiscUnreadable, lba + i};
            if (!disc.ReadSectors(lba, n, fromDisc.data())) return {SectorComparison::EResult::kDiscUnreadable, lba};
        }
        const uint32_t at = FirstDifferent(fromDisc.data(), fromImage.data(), n);
        if (at < n) return {SectorComparison::EResult::kDiffers, lba + at};
        if (progress) progress->Update(100.0 * (lba + n) / total, 100);
    }
    return {};
}

}  // namespace lumivale
