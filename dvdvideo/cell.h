#pragma once
// A chapter of a title: one cell of its program chain.

#include <cstdint>

#include "core/media_time.h"

namespace lumivale {

inline constexpr int kMaxCells = 255;

struct CCELL {
    uint32_t startPts = 0;
    uint32_t endPts = kEndOfStream;
    int firstVobu = 0;
    int lastVobu = -1;
    int firstSector = 0;
    int lastSector = -1;
};

}  // namespace lumivale
