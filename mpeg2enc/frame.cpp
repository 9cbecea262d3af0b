/*
 * Sizes the picture and nine per-macroblock 32-bit arrays together, publishing the pointers and
 * count only after every allocation succeeds.
 */
#include "mpeg2enc/frame.h"

#include <new>

namespace lumivale {

bool CFrame::Allocate(int w, int h) {
    // Cleared first, so an early failure leaves no pointers into freed arrays.
    for (auto& a : arrays_) a.reset();
    mbType = vectorX = vectorY = quantiser = nullptr;
    for (auto& r : reserved) r = nullptr;
    macroblocks = 0;
    if (!image.Allocate(w, h)) return false;
    // One entry per 256 pixels: 720x576 gives 1620.
    const int m = (w * h) / 256;
    try {
        for (auto& a : arrays_) a = AllocAligned<int32_t>(size_t(m) + 64);
    } catch (const std::bad_alloc&) {
        for (auto& a : arrays_) a.reset();
        image.Allocate(0, 0);
        return false;
    }
    macroblocks = m;
    mbType = arrays_[0].get();
    vectorX = arrays_[1].get();
    vectorY = arrays_[2].get();
    quantiser = arrays_[3].get();
    for (int i = 0; i < 5; ++i) reserved[i] = arrays_[4 + i].get();
    return true;
}

}  // namespace lumivale
