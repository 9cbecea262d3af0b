#pragma once
// Filling a 4:2:0 picture: conversion from packed RGB and packed 4:2:2,
// fitting a picture of any size into the output size with letterbox bars,
// and turning a picture upside down.

#include <cstdint>
#include <vector>

#include "picture/yuv_image.h"

namespace lumivale {

// Packed RGB to 4:2:0 (Y = ((66R + 129G + 25B) >> 8) + 16, chroma from 2x2
// sums). The source is bottom-up: `src` is the first row in memory, which is
// the bottom of the picture. `rows` source rows fill the top `rows` rows of dst
// (rows <= dst.height, even). A top-down picture is converted by passing its
// last row and a negative stride. bytesPerPixel is 3 or 4; blue comes first
// within a pixel unless redFirst.
void RgbToYuv420(const uint8_t* src, int srcStride, CYUV420Image& dst, int rows,
                 int bytesPerPixel = 3, bool redFirst = false);

// 4:2:0 to packed RGB (red first, 3 bytes a pixel, rows of width * 3), with
// the same studio-range BT.601 matrix, for showing a picture on a screen.
void Yuv420ToRgb(const CYUV420Image& src, uint8_t* dst);

// Packed 4:2:2 (Y0 Cb Y1 Cr) to 4:2:0; srcStride 0 means width * 2.
void Yuy2ToYuv420(const uint8_t* src, CYUV420Image& dst, int srcStride = 0);
// The same for Cb Y0 Cr Y1 order.
void UyvyToYuv420(const uint8_t* src, CYUV420Image& dst, int srcStride = 0);

// Exchanges the Cb and Cr planes (for planar sources in Y Cr Cb order).
void SwapChroma(CYUV420Image& image);

// Turns all three planes upside down in place.
void FlipVertical(CYUV420Image& image);

// Scales one plane with bilinear interpolation (used when shrinking).
void BilinearResample(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, uint8_t* dst,
                      int dstStride, int dstWidth, int dstHeight);

// Mitchell-Netravali (B = C = 1/3) separable scaler; the filter tables are
// built per (source size, destination size) and kept while the sizes repeat.
class CMitchellResampler {
public:
    void Resample(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, uint8_t* dst,
                  int dstStride, int dstWidth, int dstHeight);

    struct Axis {
        int src = 0, dst = 0, taps = 0;
        std::vector<int> first;    // first source sample of each output
        std::vector<int16_t> weights;  // taps per output, summing to 256
    };
    // Builds the filter of one axis (exposed for tests).
    static void BuildAxis(Axis& axis, int srcSize, int dstSize);

private:
    Axis hor_, ver_;
    std::vector<uint8_t> temp_;
    std::vector<int> columnSums_;
};

// The luma rows of a W x H destination that a w x h source occupies once
// fitted: full width, centred band of `height` rows starting at `top`.
struct FitBand {
    int top = 0;
    int height = 0;
    bool mitchell = false;  // enlarging (or same size): Mitchell, else bilinear
};
FitBand ComputeFitBand(int dstWidth, int dstHeight, int srcWidth, int srcHeight);

// Black in every row of dst outside the band of `height` luma rows from
// `top` (chroma rows top / 2 to top / 2 + height / 2 - 1 keep theirs).
void PaintBars(CYUV420Image& dst, int top, int height);

// Scales src into dst keeping its shape, with black bars above and below when
// the shapes differ. dst outside the band keeps its content (callers clear it
// once). Keeps Mitchell tables between calls of the same sizes.
class CPictureFitter {
public:
    bool Fit(CYUV420Image& dst, const CYUV420Image& src);

private:
    CMitchellResampler luma_, chroma_;
};

// Fits with a fitter private to the calling thread.
bool FitPicture(CYUV420Image& dst, const CYUV420Image& src);

}  // namespace lumivale
