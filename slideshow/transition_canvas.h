#pragma once
// What a slide transition draws with: the slide it leaves, the slide it
// reaches, a black picture, and the output picture it copies spans into.

#include "picture/yuv_image.h"

namespace lumivale {

struct CTransitionCanvas {
    const CYUV420Image& from;
    const CYUV420Image& to;
    const CYUV420Image& black;
    CYUV420Image& out;
    int W, H;     // the frame size
    int cx, cy;   // its centre, W / 2 and H / 2

    // The whole output becomes src.
    void Fill(const CYUV420Image& src) const { out.CopyFrom(src); }
    // Copies columns x0 .. x1 - 1 of `row` (one pixel when x0 == x1) from src.
    // The end may be the frame width, so the last column takes part like any
    // other.
    void CopySpan(const CYUV420Image& src, int row, int x0, int x1) const { CopyShiftedSpan(src, row, x0, x1, 0); }
    void CopyRow(const CYUV420Image& src, int row) const { CopySpan(src, row, 0, W); }
    // The same from the source columns d further on (clipped to the picture).
    void CopyShiftedSpan(const CYUV420Image& src, int row, int x0, int x1, int d) const;
};

}  // namespace lumivale
