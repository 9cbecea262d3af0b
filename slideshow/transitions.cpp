/*
 * Draws the slide transitions into a CTransitionCanvas and lists them in one table that maps an id
 * to a name and a drawing function. Most effects fill the output with one slide, then copy rows or
 * spans of the other over it through CopyShiftedSpan, which clips each span to the frame and
 * carries the 4:2:0 chroma along. Dissolve and FadeThroughBlack blend instead, and Swing copies
 * pixel by pixel. Progress p runs from 0 to 1, and a function that serves several ids picks its
 * variant from the id it receives.
 */
#include "slideshow/transitions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "slideshow/image_fx.h"

namespace lumivale {

// Copies luma columns x0 .. x1 - 1 from the src columns d further on, then the chroma of row / 2
// at half the columns and half the shift. W = 720, x0 = 3, x1 = 8, d = 0 copy luma 3..7 and chroma
// 1..3. An empty span still copies one pixel, so callers test their widths for zero first.
void CTransitionCanvas::CopyShiftedSpan(const CYUV420Image& src, int row, int x0, int x1, int d) const {
    if (row < 0 || row >= H) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, W);
    if (x0 >= W || x0 > x1) return;
    int n = x0 == x1 ? 1 : x1 - x0;
    // The source run must stay inside the picture as well.
    int s0 = x0 + d;
    // x0 = 2 with d = -5 gives s0 = -3: three columns are dropped, and copying starts at output
    // column 5 from source column 0.
    if (s0 < 0) {
        n += s0;
        x0 -= s0;
        s0 = 0;
    }
    n = std::min(n, W - s0);
    if (n > 0) std::memcpy(out.Y + row * out.lumaStride + x0, src.Y + row * src.lumaStride + s0, n);
    const int cw = W / 2;
    int c0 = x0 / 2, c1 = std::min((x0 + n) / 2, cw);
    int cd = d / 2;
    if (c0 < cw) {
        int cn = c0 == c1 ? 1 : c1 - c0;
        int cs = c0 + cd;
        if (cs < 0) {
            cn += cs;
            c0 -= cs;
            cs = 0;
        }
        cn = std::min(cn, cw - cs);
        cn = std::min(cn, cw - c0);
        if (cn > 0) {
            const int off = (row / 2) * out.chromaStride;
            const int soff = (row / 2) * src.chromaStride;
            std::memcpy(out.Cb + off + c0, src.Cb + soff + cs, cn);
            std::memcpy(out.Cr + off + c0, src.Cr + soff + cs, cn);
        }
    }
}

namespace {

// Truncation of a double already clamped to a safe int range.
int Trunc(double v) {
    if (v > 1e8) return 100000000;
    if (v < -1e8) return -100000000;
    return int(v);
}

// tan with the guards the wipes share: a right angle is pulled back by 0.01
// and a near-zero slope is raised to 0.001 so that divisions stay finite.
double GuardedTan(double theta) {
    if (theta == M_PI / 2) theta -= 0.01;
    double t = std::tan(theta);
    if (t >= 0 && t < 0.001) t = 0.001;
    return t;
}

void BoxIn(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.to);
    // W = 720, H = 576, p = 0.5 give bw = 180 and bh = 144, so rows cy - 144 .. cy + 143 keep
    // `from` in columns cx - 180 .. cx + 179.
    const int bw = Trunc((1 - p) * c.W / 2), bh = Trunc((1 - p) * c.H / 2);
    if (bw > 0)
        for (int r = c.cy - bh; r < c.cy + bh; ++r) c.CopySpan(c.from, r, c.cx - bw, c.cx + bw);
}

void BoxOut(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    const int bw = Trunc(p * c.W / 2), bh = Trunc(p * c.H / 2);
    if (bw > 0)
        for (int r = c.cy - bh; r < c.cy + bh; ++r) c.CopySpan(c.to, r, c.cx - bw, c.cx + bw);
}

void Circle(const CTransitionCanvas& c, double p, int32_t type) {
    // Id 2 (CircleIn) shrinks a circle of `from` over `to`; other ids grow a circle of `to` over
    // `from`. The full radius is half the diagonal, so the circle reaches the corners.
    const bool in = type == 2;
    c.Fill(in ? c.to : c.from);
    const double radius = (in ? 1 - p : p) * std::sqrt(double(c.W) * c.W + double(c.H) * c.H) / 2;
    for (int r = 0; r < c.H; ++r) {
        const double dy = r - c.cy;
        if (std::fabs(dy) >= radius) continue;
        const int half = Trunc(std::sqrt(radius * radius - dy * dy));
        if (half > 0) c.CopySpan(in ? c.from : c.to, r, c.cx - half, c.cx + half);
    }
}

void WipeUp(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    // With p = 0.25 and H = 576, rows 432 to the bottom show `to`.
    for (int r = Trunc(c.H - p * c.H); r < c.H; ++r) c.CopyRow(c.to, r);
}

void WipeDown(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    for (int r = 0; r < Trunc(p * c.H); ++r) c.CopyRow(c.to, r);
}

void WipeAcross(const CTransitionCanvas& c, double p, int32_t type) {
    c.Fill(c.from);
    // Id 6 reveals `to` from the left edge, id 7 from the right.
    const int n = Trunc(p * c.W);
    if (n > 0)
        for (int r = 0; r < c.H; ++r) type == 6 ? c.CopySpan(c.to, r, 0, n) : c.CopySpan(c.to, r, c.W - n, c.W);
}

void VerticalBlinds(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    // Strips of W / 6 columns each show `to` in their first p·W / 6 columns: W = 720, p = 0.5 give
    // 60 of every 120. A width not divisible by 6 leaves a narrower seventh strip.
    const int bw = std::max(1, c.W / 6);
    const int n = Trunc(p * c.W / 6);
    if (n > 0)
        for (int r = 0; r < c.H; ++r)
            for (int b = 0; b < c.W; b += bw) c.CopySpan(c.to, r, b, b + n);
}

void HorizontalBlinds(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    const int bh = std::max(1, c.H / 6);
    const int n = Trunc(p * c.H / 6);
    for (int b = 0; b < c.H; b += bh)
        for (int r = b; r < b + n; ++r) c.CopyRow(c.to, r);
}

void CheckboardAcross(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    const int cw = std::max(2, c.W / 10), ch = std::max(1, c.H / 10);
    const int n = Trunc(p * cw);
    if (n > 0)
        for (int r = 0; r < c.H; ++r) {
            // Odd rows of cells start half a cell left of the frame, and CopySpan clips that start
            // to column 0; cw is at least 2, so the half cell is never zero.
            const int offset = ((r / ch) & 1) ? -cw / 2 : 0;
            for (int col = offset; col < c.W; col += cw) c.CopySpan(c.to, r, col, col + n);
        }
}

void CheckboardDown(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    const int cw = std::max(1, c.W / 10), ch = std::max(2, c.H / 10);
    const int n = Trunc(p * ch);
    for (int col = 0; col < c.W; col += cw) {
        // Odd columns of cells start half a cell above the top, and their row loop begins at row
        // 0.
        const int offset = ((col / cw) & 1) ? -ch / 2 : 0;
        for (int top = offset; top < c.H; top += ch)
            for (int r = std::max(top, 0); r < top + n; ++r) c.CopySpan(c.to, r, col, col + cw);
    }
}

void RandomDissolve(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    // A new pattern on every picture, as from a generator seeded by the clock.
    uint32_t seed = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    // A 3 × 3 block turns to `to` when its 15-bit draw (bits 16 to 30 of the linear congruential
    // state) is at most p·32767. About a fraction p of the blocks change, and every block changes
    // at p = 1.
    const double limit = p * 32767;
    for (int by = 0; by < c.H; by += 3)
        for (int bx = 0; bx < c.W; bx += 3) {
            seed = seed * 1103515245u + 12345u;
            const int value = int((seed >> 16) & 0x7FFF);
            if (value <= limit)
                for (int r = by; r < by + 3; ++r) c.CopySpan(c.to, r, bx, bx + 3);
        }
}

void SplitVertical(const CTransitionCanvas& c, double p, int32_t type) {
    c.Fill(c.from);
    const int n = Trunc(p * c.W / 2);
    if (n > 0)
        for (int r = 0; r < c.H; ++r) {
            // Id 13 grows `to` in from both side edges; id 14 opens it from the centre, n columns
            // each way.
            if (type == 13) {
                c.CopySpan(c.to, r, 0, n);
                c.CopySpan(c.to, r, c.W - n, c.W);
            } else {
                c.CopySpan(c.to, r, c.cx - n, c.cx + n);
            }
        }
}

void SplitHorizontal(const CTransitionCanvas& c, double p, int32_t type) {
    c.Fill(c.from);
    const int n = Trunc(p * c.H / 2);
    for (int i = 0; i < n; ++i) {
        // Id 15 closes in from the top and bottom rows; id 16 opens out from rows cy - 1 and cy.
        if (type == 15) {
            c.CopyRow(c.to, i);
            c.CopyRow(c.to, c.H - 1 - i);
        } else {
            c.CopyRow(c.to, c.cy - 1 - i);
            c.CopyRow(c.to, c.cy + i);
        }
    }
}

// StripsLeftDown, StripsLeftUp, StripsRightDown, StripsRightUp: one diagonal
// edge sweeping across the frame.
void Strips(const CTransitionCanvas& c, double p, int32_t type) {
    c.Fill(c.from);
    // k runs from 0 to 2H. With W = 720, H = 576, p = 0.25, k = 288: unflipped row 0 starts `to`
    // at column 360 and row 288 at column 720, leaving a triangle at the top right. At p = 1 every
    // start clamps to 0.
    const int64_t k = Trunc(2 * p * c.H);
    const bool flipRows = type == 18 || type == 20;     // sweep upward
    const bool flipColumns = type == 19 || type == 20;  // from the left corner
    for (int r = 0; r < c.H; ++r) {
        // In the top-right sweep, row r shows `to` from column a to the right edge.
        const int64_t a = std::clamp<int64_t>(c.W - (k - r) * c.W / c.H, 0, c.W);
        if (a >= c.W) continue;
        const int row = flipRows ? c.H - 1 - r : r;
        if (flipColumns) c.CopySpan(c.to, row, 0, int(c.W - a));
        else c.CopySpan(c.to, row, int(a), c.W);
    }
}

void Dissolve(const CTransitionCanvas& c, double p, int32_t) {
    Blend(c.from, c.to, p, c.out);
}

void FadeThroughBlack(const CTransitionCanvas& c, double p, int32_t) {
    // Each half runs at twice the rate: p = 0.75 blends black and `to` with weight 0.5.
    if (p <= 0.5) Blend(c.from, c.black, 2 * p, c.out);
    else Blend(c.black, c.to, 2 * (p - 0.5), c.out);
}

// IrisCross: four corner rectangles of `from` shrink
void IrisCross(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.to);
    // Each corner rectangle of `from` is a columns by b rows and shrinks to nothing at p = 1; rows
    // i and H - 1 - i serve the top and bottom pairs.
    const int a = Trunc((1 - p) * c.W / 2), b = Trunc((1 - p) * c.H / 2);
    if (a > 0)
        for (int i = 0; i < b; ++i)
            for (int r : {i, c.H - 1 - i}) {
                c.CopySpan(c.from, r, 0, a);
                c.CopySpan(c.from, r, c.W - a, c.W);
            }
}

void IrisDiamond(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    // The diamond reaches n = p·H rows on each side of the centre and widens by W / H columns per
    // row from its tips, so at p = 1 its edges pass through the frame corners. W = 720, H = 576, p
    // = 0.5 give n = 288 and middle rows of 717 columns.
    const int n = Trunc(p * c.H);
    for (int i = 0; i < n; ++i) {
        const int w = int(int64_t(c.W) * i / c.H);
        c.CopySpan(c.to, c.cy - n + i, c.cx - w, c.cx + w + 1);
        c.CopySpan(c.to, c.cy + n - 1 - i, c.cx - w, c.cx + w + 1);
    }
}

// ClockWipe: a hand turning clockwise from twelve o'clock
void ClockWipe(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    // theta makes one full turn as p goes from 0 to 1. Each quadrant is swept during its quarter
    // of the turn and is copied whole after that.
    const double theta = 2 * M_PI * p;
    for (int r = 0; r < c.H; ++r) {
        const double up = c.cy - r - 0.5;  // distance above the centre
        if (up > 0) {
            // Upper right: swept while the hand is in the first quarter up to d * tan.
            if (theta >= M_PI / 2) c.CopySpan(c.to, r, c.cx, c.W);
            else if (theta > 0) c.CopySpan(c.to, r, c.cx, c.cx + Trunc(up * GuardedTan(theta)));
            // Upper left: the last quarter sweeps in from the left edge.
            if (theta > 1.5 * M_PI)
                c.CopySpan(c.to, r, 0, c.cx - Trunc(up * GuardedTan(2 * M_PI - theta)));
        } else {
            const double down = -up;
            // Lower right: the second quarter sweeps from the right edge toward six o'clock.
            if (theta >= M_PI) c.CopySpan(c.to, r, c.cx, c.W);
            else if (theta > M_PI / 2) c.CopySpan(c.to, r, c.cx + Trunc(down * GuardedTan(M_PI - theta)), c.W);
            // Lower left: the third quarter sweeps out from six o'clock.
            if (theta >= 1.5 * M_PI) c.CopySpan(c.to, r, 0, c.cx);
            else if (theta > M_PI) c.CopySpan(c.to, r, c.cx - Trunc(down * GuardedTan(theta - M_PI)), c.cx);
        }
    }
}

void RadialWipe(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    // Row r takes `to` from column r / tan(p·π/2) onward. p = 0.5 puts the edge at about column r,
    // a diagonal from the top-left corner; p near 1 fills nearly every row.
    const double t = GuardedTan(p * M_PI / 2);
    for (int r = 0; r < c.H; ++r) c.CopySpan(c.to, r, Trunc(r / t), c.W);
}

// PinwheelWipe: four blades, each sweeping its own quarter
void PinwheelWipe(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    const double theta = p * M_PI / 2;
    // At p = 0 the output stays `from`.
    if (theta <= 0) return;
    // Each blade covers its quadrant up to angle theta from its starting axis: d·t columns beside
    // a vertical axis, or from d / t outward beside a horizontal one.
    const double t = GuardedTan(theta);
    for (int r = 0; r < c.H; ++r) {
        const double up = c.cy - r - 0.5;
        const double d = std::fabs(up);
        if (up > 0) {
            c.CopySpan(c.to, r, c.cx, c.cx + Trunc(d * t));      // from twelve o'clock
            c.CopySpan(c.to, r, 0, c.cx - Trunc(d / t));       // from nine o'clock
        } else {
            c.CopySpan(c.to, r, c.cx + Trunc(d / t), c.W);       // from three o'clock
            const int n = Trunc(d * t);                  // from six o'clock
            if (n > 0) c.CopySpan(c.to, r, c.cx - n, c.cx);
        }
    }
}

void WedgeWipe(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    const double theta = p * M_PI;
    // First half: a wedge of half-width d / tan(π/2 - theta) opens upward from the centre. At
    // theta = π/2 the slope is guarded to 0.001, the width clamps, and the whole upper half shows
    // `to`.
    if (theta <= M_PI / 2) {
        const double t = GuardedTan(M_PI / 2 - theta);
        for (int r = 0; r < c.cy; ++r) {
            const double d = c.cy - r;
            c.CopySpan(c.to, r, Trunc(c.cx - d / t - 1), Trunc(c.cx + d / t));
        }
    } else {
        // Second half: the lower rows keep a wedge of `from` with half-width (r - cy) / tan(theta
        // - π/2), which shrinks as theta nears π; CopySpan drops the spans that come out empty.
        for (int r = 0; r < c.cy; ++r) c.CopyRow(c.to, r);
        const double t = GuardedTan(theta - M_PI / 2);
        for (int r = c.cy; r < c.H; ++r) {
            const int half = Trunc((r - c.cy) / t);
            c.CopySpan(c.to, r, 0, c.cx - half);
            c.CopySpan(c.to, r, c.cx + half, c.W);
        }
    }
}

void Inset(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    const int n = Trunc(p * c.W);
    if (n > 0)
        for (int r = 0; r < Trunc(p * c.H); ++r) c.CopySpan(c.to, r, 0, n);
}

void SlideOrPush(const CTransitionCanvas& c, double p, int32_t type) {
    c.Fill(c.from);
    const int n = Trunc(p * c.W);
    for (int r = 0; r < c.H; ++r) {
        // Push (33) also moves `from` right by n columns; Slide leaves it in place. The last n
        // columns of `to` fill columns 0 .. n - 1: W = 720, p = 0.25 put its columns 540..719 at
        // 0..179.
        if (type == 33) c.CopyShiftedSpan(c.from, r, n, c.W, -n);
        if (n > 0) c.CopyShiftedSpan(c.to, r, 0, n, c.W - n);
    }
}

void BandSlide(const CTransitionCanvas& c, double p, int32_t) {
    c.Fill(c.from);
    const int band = std::max(1, c.H / 10);
    const int n = Trunc(p * c.W);
    if (n > 0)
        for (int r = 0; r < c.H; ++r) {
            // Odd bands of H / 10 rows bring `to` in from the left. Even bands bring it in from
            // the right, showing its first n columns at the right edge.
            if ((r / band) & 1) c.CopyShiftedSpan(c.to, r, 0, n, c.W - n);
            else c.CopyShiftedSpan(c.to, r, c.W - n, c.W, n - c.W);
        }
}

// SwinIn, SwinOut and the two unnamed swings (42, 43): the door swings.
void Swing(const CTransitionCanvas& c, double p, int32_t type) {
    c.Fill(c.from);
    const bool vertical = type == 42 || type == 43;
    const bool farEnd = type == 37 || type == 43;  // hinge on the right / bottom edge
    const int along = vertical ? c.H : c.W;        // the axis the door opens along
    const int across = vertical ? c.W : c.H;
    // open is at least one pixel, which keeps pos / open finite at p = 0.
    const double open = std::max(std::sin(p * M_PI / 2) * along, 1.0);
    // The free edge of the door is shorter, as seen in perspective, until it lies flat.
    const double farScale = 0.6 + 0.4 * open / along;
    // Maps an output pixel (a along the axis, b across it) to a pixel of `to`, or returns false
    // where `from` stays. At p = 1, open = along and farScale = 1, so scale = 1, q = (a + 0.5) /
    // along, and each pixel maps to itself.
    auto place = [&](int a, int b, int& sa, int& sc) -> bool {
        // Pixel centres, measured from the hinge.
        const double pos = (farEnd ? along - 1 - a : a) + 0.5;
        if (pos > open) return false;
        const double u = pos / open;
        const double scale = 1.0 - (1.0 - farScale) * u;
        // Perspective: equal steps on the door are shorter toward the far edge.
        const double q = u / (u + (1 - u) / farScale);
        const int fromHinge = std::min(int(q * along), along - 1);
        const double mid = across / 2.0;
        const double sAcross = (b + 0.5 - mid) / scale + mid;
        if (sAcross < 0 || sAcross >= across) return false;
        sa = farEnd ? along - 1 - fromHinge : fromHinge;
        sc = int(sAcross);
        return true;
    };
    for (int y = 0; y < c.H; ++y)
        for (int x = 0; x < c.W; ++x) {
            int sa, sc;
            if (!place(vertical ? y : x, vertical ? x : y, sa, sc)) continue;
            const int sx = vertical ? sc : sa, sy = vertical ? sa : sc;
            c.out.Y[y * c.out.lumaStride + x] = c.to.Y[sy * c.to.lumaStride + sx];
            // Chroma is shared by 2 × 2 pixels, so it is taken at the even pixel only.
            if (!(x & 1) && !(y & 1)) {
                const int co = (y / 2) * c.out.chromaStride + x / 2;
                const int cs = (sy / 2) * c.to.chromaStride + sx / 2;
                c.out.Cb[co] = c.to.Cb[cs];
                c.out.Cr[co] = c.to.Cr[cs];
            }
        }
}

}  // namespace

// A render that serves several ids must be passed the entry's own id; the ids are unsorted, so
// lookup scans the table.
const TransitionEntry kTransitions[] = {
    {999, "Auto", nullptr},
    {21, "Blend", Dissolve},
    {22, "FadeInOut", FadeThroughBlack},
    {0, "BoxIn", BoxIn},
    {1, "BoxOut", BoxOut},
    {2, "CircleIn", Circle},
    {3, "CircleOut", Circle},
    {4, "WipeUp", WipeUp},
    {5, "WipeDown", WipeDown},
    {6, "WipeRight", WipeAcross},
    {7, "WipeLeft", WipeAcross},
    {8, "VerticalBlinds", VerticalBlinds},
    {9, "HorizontalBlinds", HorizontalBlinds},
    {10, "CheckboardAcross", CheckboardAcross},
    {11, "CheckboardDown", CheckboardDown},
    {12, "RandomDissolve", RandomDissolve},
    {13, "SplitVerticalIn", SplitVertical},
    {14, "SplitVerticalOut", SplitVertical},
    {15, "SplitHorizontalIn", SplitHorizontal},
    {16, "SplitHorizontalOut", SplitHorizontal},
    {17, "StripsLeftDown", Strips},
    {18, "StripsLeftUp", Strips},
    {19, "StripsRightDown", Strips},
    {20, "StripsRightUp", Strips},
    {23, "IrisCross", IrisCross},
    {24, "IrisDiamond", IrisDiamond},
    {27, "ClockWipe", ClockWipe},
    {28, "RadialWipe", RadialWipe},
    {29, "PinwheelWipe", PinwheelWipe},
    {30, "WedgeWipe", WedgeWipe},
    {31, "Inset", Inset},
    {32, "Slide", SlideOrPush},
    {33, "Push", SlideOrPush},
    {34, "BandSlide", BandSlide},
    {36, "SwinIn", Swing},
    {37, "SwinOut", Swing},
    // Two further swings, vertical, that projects cannot name: an id
    // without a name reads back from a project as unknown.
    {42, nullptr, Swing},
    {43, nullptr, Swing},
    {-1, nullptr, nullptr},
};

const TransitionEntry* FindTransition(int32_t id) {
    // The loop stops at the end mark before comparing, so -1 gives nullptr; 999 gives Auto, whose
    // render is nullptr.
    for (const TransitionEntry* e = kTransitions; e->id != -1; ++e)
        if (e->id == id) return e;
    return nullptr;
}

}  // namespace lumivale
