#pragma once
// Planar 4:2:0 pictures: the buffer every picture lives in on its way into the
// encoder, and the encoder's frame (a picture plus per-macroblock arrays).

#include <cstdint>

#include "core/aligned_buffer.h"

namespace lumivale {

class CYUV420Image {
public:
    CYUV420Image() = default;
    virtual ~CYUV420Image() = default;
    CYUV420Image(const CYUV420Image&) = delete;
    CYUV420Image& operator=(const CYUV420Image&) = delete;

    // Lays out Y, Cb, Cr and two work planes back to back from a 128-byte
    // boundary and clears the picture to black. Both sizes must be even and
    // positive; false (and an empty image) otherwise or when memory runs out.
    bool Allocate(int w, int h);
    // Black: Y 0, Cb and Cr 128.
    void Clear();
    // Copies the three planes of a picture of the same size.
    void CopyFrom(const CYUV420Image& other);
    // Exchanges the two pictures' buffers and sizes (nothing is copied).
    void Swap(CYUV420Image& other);
    bool Empty() const { return Y == nullptr; }

    int width = 0, height = 0;
    int totalSize = 0;    // bytes of the three planes
    int lumaSize = 0;
    int chromaSize = 0;
    int lumaStride = 0;
    int chromaStride = 0;
    uint8_t* Y = nullptr;
    uint8_t* Cb = nullptr;
    uint8_t* Cr = nullptr;
    uint8_t* work1 = nullptr;  // scratch planes of luma size for scalers and filters
    uint8_t* work2 = nullptr;

private:
    void Reset();
    AlignedPtr<uint8_t> storage_;
};

// Per-macroblock side arrays of a frame, one 32-bit entry per macroblock.
enum MacroblockFlags : int32_t {
    kMbIntra = 1,
    kMbPattern = 2,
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
