/*
 * Owns one aligned buffer per picture and carves it into Y, Cb, Cr and two work planes. Allocate
 * sets every size and pointer, Reset returns the object to the empty state that Empty() tests, and
 * Swap exchanges buffers without copying pixels.
 */
#include "picture/yuv_image.h"

#include <cstring>
#include <new>
#include <utility>

namespace lumivale {

void CYUV420Image::Reset() {
    storage_.reset();
    width = height = totalSize = lumaSize = chromaSize = lumaStride = chromaStride = 0;
    Y = Cb = Cr = work1 = work2 = nullptr;
}

bool CYUV420Image::Allocate(int w, int h) {
    // Reset comes first, so a refused size or a failed allocation leaves an empty picture.
    Reset();
    // The 16384 cap keeps lumaSize and the 3.5 luma sizes of the buffer inside an int.
    if (w <= 0 || h <= 0 || (w & 1) || (h & 1) || w > 16384 || h > 16384) return false;
    const size_t luma = size_t(w) * size_t(h);
    try {
        // 3.5 planes of luma size; AllocAligned already starts on a 128-byte
        // boundary, the 256 spare bytes let vector loads run past the end.
        storage_ = AllocAligned<uint8_t>(luma * 7 / 2 + 256);
    } catch (const std::bad_alloc&) {
        return false;
    }
    width = w;
    height = h;
    lumaSize = w * h;
    chromaSize = lumaSize / 4;
    // Strides equal the widths, so every plane is contiguous and each chroma plane is chromaSize
    // bytes long.
    totalSize = lumaSize * 3 / 2;
    lumaStride = w;
    chromaStride = w / 2;
    Y = storage_.get();
    Cb = Y + lumaSize;
    Cr = Cb + chromaSize;
    work1 = Cr + chromaSize;
    work2 = work1 + lumaSize;
    Clear();
    return true;
}

void CYUV420Image::Clear() {
    if (!Y) return;
    std::memset(Y, 0, size_t(lumaSize));
    // Cr directly follows Cb, so one fill of twice chromaSize covers both chroma planes.
    std::memset(Cb, 128, size_t(chromaSize) * 2);
}

void CYUV420Image::Swap(CYUV420Image& other) {
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(totalSize, other.totalSize);
    std::swap(lumaSize, other.lumaSize);
    std::swap(chromaSize, other.chromaSize);
    std::swap(lumaStride, other.lumaStride);
    std::swap(chromaStride, other.chromaStride);
    std::swap(Y, other.Y);
    std::swap(Cb, other.Cb);
    std::swap(Cr, other.Cr);
    std::swap(work1, other.work1);
    std::swap(work2, other.work2);
    std::swap(storage_, other.storage_);
}

void CYUV420Image::CopyFrom(const CYUV420Image& other) {
    // Does nothing unless this picture is allocated and both sizes match.
    if (!Y || other.width != width || other.height != height) return;
    std::memcpy(Y, other.Y, size_t(lumaSize));
    std::memcpy(Cb, other.Cb, size_t(chromaSize));
    std::memcpy(Cr, other.Cr, size_t(chromaSize));
}

}  // namespace lumivale
