#pragma once
// Planar 4:2:0 pictures: the buffer every picture lives in on its way into the
// encoder.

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

}  // namespace lumivale
