#pragma once
// The slide compositor's picture operations: blending two pictures, the
// bilinear window resampling of an RGB work buffer, and its blur.

#include <cstdint>

#include "picture/yuv_image.h"

namespace lumivale {

// Each byte of dst's three planes = round(b * alpha + a * (1 - alpha)), alpha clamped to [0, 1].
void Blend(const CYUV420Image& a, const CYUV420Image& b, double alpha, CYUV420Image& dst);

// One pixel of an RGB work buffer: R, G, B and a byte no effect reads.
inline constexpr int kFxPixelBytes = 4;

// Bilinear window of `src` (srcW x srcH, bottom-up, 4 bytes per pixel) at
// x, y, w, h scaled to dst (dstW x dstH), with 8-bit fixed-point weights.
void ResampleWindow(const uint8_t* src, int srcW, int srcH, double x, double y, double w, double h,
                    uint8_t* dst, int dstW, int dstH);

// Gaussian blur (sigma 0.7, 5 taps) of the R, G, B bytes of a w x h buffer.
void GaussianBlur(const uint8_t* src, uint8_t* dst, int w, int h);

}  // namespace lumivale
