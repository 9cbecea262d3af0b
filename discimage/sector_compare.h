#pragma once
// Two discs held against each other sector by sector: a recorded disc read
// back against the image it was recorded from. Both are read in large steps,
// one after the other, and the first sector that differs (or cannot be read)
// is what matters to the user.

#include <cstdint>

#include "core/progress.h"
#include "discimage/sector_source.h"

namespace lumivale {

struct SectorComparison {
    enum class EResult { kSame, kDiffers, kDiscUnreadable, kImageUnreadable, kCancelled };
    EResult result = EResult::kSame;
    // The first sector that differs or could not be read.
    uint32_t sector = 0;
};

// Compares the first image.SectorCount() sectors of `disc` with `image`.
// `progress` (may be null) is updated in per cent of the sectors compared.
SectorComparison CompareSectors(CSectorSource& disc, CSectorSource& image, CProgress* progress = nullptr);

}  // namespace lumivale
