#pragma once
// The encoder's frame: a picture plus per-macroblock arrays (coding type,
// motion vectors, quantiser), shared with sources that hand over motion.

#include <cstdint>

#include "core/aligned_buffer.h"
#include "picture/yuv_image.h"

namespace lumivale {

// Per-macroblock side arrays of a frame, one 32-bit entry per macroblock.
enum MacroblockFlags : int32_t {
    kMbIntra = 1,
    kMbPattern = 2,
    kMbBackward = 4,
    kMbForward = 8,
};

class CFrame {
public:
    CFrame() = default;
    virtual ~CFrame() = default;
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    // Allocates the picture and the nine macroblock arrays (cleared to 0).
    bool Allocate(int w, int h);

    CYUV420Image image;
    int macroblocks = 0;
    int32_t* mbType = nullptr;
    int32_t* vectorX = nullptr;   // half-pel units
    int32_t* vectorY = nullptr;
    int32_t* quantiser = nullptr;
    int32_t* reserved[5] = {};    // work arrays of the same shape

private:
    AlignedPtr<int32_t> arrays_[9];
};

}  // namespace lumivale
