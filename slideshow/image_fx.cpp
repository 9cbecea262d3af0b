#include "slideshow/image_fx.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "picture/pixel_convert.h"
#include "picture/picture_kernels.h"
#include "platform/image_reader.h"

namespace lumivale {

const FxName kTransitionNames[] = {
    {999, "Auto"}, {21, "Blend"}, {22, "FadeInOut"}, {0, "BoxIn"}, {1, "BoxOut"}, {2, "CircleIn"},
    {3, "CircleOut"}, {4, "WipeUp"}, {5, "WipeDown"}, {6, "WipeRight"}, {7, "WipeLeft"},
    {8, "VerticalBlinds"}, {9, "HorizontalBlinds"}, {10, "CheckboardAcross"}, {11, "CheckboardDown"},
    {12, "RandomDissolve"}, {13, "SplitVerticalIn"}, {14, "SplitVerticalOut"}, {15, "SplitHorizontalIn"},
    {16, "SplitHorizontalOut"}, {17, "StripsLeftDown"}, {18, "StripsLeftUp"}, {19, "StripsRightDown"},
    {20, "StripsRightUp"}, {23, "IrisCross"}, {24, "IrisDiamond"}, {27, "ClockWipe"}, {28, "RadialWipe"},
    {29, "PinwheelWipe"}, {30, "WedgeWipe"}, {31, "Inset"}, {32, "Slide"}, {33, "Push"},
    {34, "BandSlide"}, {36, "SwinIn"}, {37, "SwinOut"}, {-1, nullptr},
};

const FxName kPanZoomNames[] = {
    {999, "Auto"}, {0, "ZoomIn"}, {1, "ZoomOut"}, {2, "PanLeft"}, {3, "PanRight"},
    {4, "ZoomIn and PanLeft"}, {5, "ZoomIn and PanRight"}, {6, "ZoomOut and PanLeft"},
    {7, "ZoomOut and PanRight"}, {8, "ZoomIn to UpperLeft"}, {9, "ZoomIn to LowerLeft"},
    {10, "ZoomIn to UpperRight"}, {11, "ZoomIn to LowerRight"}, {12, "ZoomOut from UpperLeft"},
    {13, "ZoomOut from LowerLeft"}, {14, "ZoomOut from UpperRight"}, {15, "ZoomOut from LowerRight"},
    {-1, nullptr},
};

namespace {

int32_t Lookup(const FxName* table, const std::string& name) {
    for (; table->name; ++table)
        if (name == table->name) return table->id;
    return -1;
}
const char* NameOf(const FxName* table, int32_t id) {
    for (; table->name; ++table)
        if (table->id == id) return table->name;
    return nullptr;
}

// A motion: zoom (in or out, anchor) or pan (left or right).
struct Motion {
    bool valid = false;
    bool zoom = true;
    bool in = true;      // zoom in / pan left
    int anchor = 0;
};

Motion MotionOf(int32_t type, int cycle) {
    auto zoom = [](bool in, int anchor) { return Motion{true, true, in, anchor}; };
    auto pan = [](bool left) { return Motion{true, false, left, 0}; };
    if (type == kPanZoomAuto) {
        switch (((cycle % 8) + 8) % 8) {
            case 0: return zoom(true, 0);
            case 1: return zoom(true, 2);
            case 2: return pan(true);
            case 3: return zoom(false, 1);
            case 4: return zoom(false, 0);
            case 5: return zoom(false, 2);
            case 6: return pan(false);
            default: return zoom(true, 1);
        }
    }
    switch (type) {
        case 0: return zoom(true, 0);
        case 1: return zoom(false, 0);
        case 2: return pan(true);
        case 3: return pan(false);
        case 4: return zoom(true, 2);
        case 5: return zoom(true, 1);
        case 6: return zoom(false, 1);
        case 7: return zoom(false, 2);
        case 8: return zoom(true, 4);
        case 9: return zoom(true, 6);
        case 10: return zoom(true, 3);
        case 11: return zoom(true, 5);
        case 12: return zoom(false, 4);
        case 13: return zoom(false, 6);
        case 14: return zoom(false, 3);
        case 15: return zoom(false, 5);
        default: return Motion{};
    }
}

constexpr int32_t kAutoTransitions[16] = {0, 1, 2, 3, 4, 5, 27, 29, 23, 24, 28, 30, 10, 11, 13, 16};

// tan with the guards the wipes share: a right angle is pulled back by 0.01
// and a near-zero slope is raised to 0.001 so that divisions stay finite.
double GuardedTan(double theta) {
    if (theta == M_PI / 2) theta -= 0.01;
    double t = std::tan(theta);
    if (t >= 0 && t < 0.001) t = 0.001;
    return t;
}

// Truncation of a double already clamped to a safe int range.
int Trunc(double v) {
    if (v > 1e8) return 100000000;
    if (v < -1e8) return -100000000;
    return int(v);
}

}  // namespace

int32_t LookupTransition(const std::string& name) { return Lookup(kTransitionNames, name); }
int32_t LookupPanZoom(const std::string& name) { return Lookup(kPanZoomNames, name); }
const char* TransitionName(int32_t id) { return NameOf(kTransitionNames, id); }
const char* PanZoomName(int32_t id) { return NameOf(kPanZoomNames, id); }

void Blend(const CYUV420Image& a, const CYUV420Image& b, double alpha, CYUV420Image& dst) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    const int n = std::min({a.totalSize, b.totalSize, dst.totalSize});
    // Every output byte depends only on its two input bytes: a table of all
    // 65536 pairs, filled with the very same rounding, costs far less than
    // rounding each of a picture's half a million bytes.
    static thread_local std::vector<uint8_t> table(256 * 256);
    // lround of a value that is never negative, without a library call per
    // entry: the whole part, plus one when the (exact) fraction reaches a half.
    for (int av = 0; av < 256; ++av) {
        const double base = av * (1.0 - alpha);
        uint8_t* row = &table[size_t(av) * 256];
        for (int bv = 0; bv < 256; ++bv) {
            const double v = bv * alpha + base;
            const int whole = int(v);
            row[bv] = uint8_t(whole + (v - whole >= 0.5 ? 1 : 0));
        }
    }
    // The planes lie back to back, so one pass covers Y, Cb and Cr.
    const uint8_t* t = table.data();
    for (int i = 0; i < n; ++i) dst.Y[i] = t[size_t(a.Y[i]) * 256 + b.Y[i]];
}

void ResampleWindow(const uint8_t* src, int srcW, int srcH, double x, double y, double w, double h,
                    uint8_t* dst, int dstW, int dstH) {
    if (!src || !dst || srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
    const double stepX = w / dstW, stepY = h / dstH;
    // Per-column and per-row tables, computed once per picture.
    std::vector<int> ix0(dstW), ix1(dstW), wxs(dstW), iy0(dstH), iy1(dstH), wys(dstH);
    auto table = [](double origin, double step, int i, int limit, int& a, int& b, int& wgt) {
        const double f = origin + i * step;
        int ia = int(std::floor(f));
        const double frac = f - ia;
        ia = std::clamp(ia, 0, limit - 1);
        a = ia;
        b = ia + 1 < limit ? ia + 1 : ia;
        wgt = std::clamp(int(frac * 256), 0, 256);
    };
    for (int i = 0; i < dstW; ++i) table(x, stepX, i, srcW, ix0[i], ix1[i], wxs[i]);
    for (int j = 0; j < dstH; ++j) table(y, stepY, j, srcH, iy0[j], iy1[j], wys[j]);
    // Separable: each output row first blends its two source rows over the
    // columns the window uses (exact 16-bit sums), then blends column pairs.
    // The sums are the same integers as the direct four-tap form, so the
    // bytes are too.
    const int first = *std::min_element(ix0.begin(), ix0.end());
    const int last = *std::max_element(ix1.begin(), ix1.end());
    const int span = last - first + 1;
    std::vector<uint16_t> mix(size_t(span) * kFxPixelBytes);
    for (int i = 0; i < dstW; ++i) {
        ix0[size_t(i)] = (ix0[size_t(i)] - first) * kFxPixelBytes;
        ix1[size_t(i)] = (ix1[size_t(i)] - first) * kFxPixelBytes;
    }
    const PictureKernels& prim = PictureKernelTable();
    const size_t stride = size_t(srcW) * kFxPixelBytes;
    for (int j = 0; j < dstH; ++j) {
        const uint8_t* r0 = src + iy0[size_t(j)] * stride + size_t(first) * kFxPixelBytes;
        const uint8_t* r1 = src + iy1[size_t(j)] * stride + size_t(first) * kFxPixelBytes;
        prim.mixRows(r0, r1, wys[size_t(j)], mix.data(), span * kFxPixelBytes);
        prim.mixColumns(mix.data(), ix0.data(), ix1.data(), wxs.data(), dst + size_t(j) * dstW * kFxPixelBytes, dstW);
    }
}

void GaussianBlur(const uint8_t* src, uint8_t* dst, int w, int h) {
    if (w <= 0 || h <= 0) return;
    constexpr double kSigma = 0.7;
    double k[5];
    double sum = 0;
    for (int i = -2; i <= 2; ++i) sum += k[i + 2] = std::exp(-i * i / (2 * kSigma * kSigma)) / (std::sqrt(2 * M_PI) * kSigma);
    // The five sampled weights add up to 0.9999; normalising keeps white white.
    for (double& v : k) v /= sum;
    std::vector<float> mid(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (int i = -2; i <= 2; ++i) {
                    const int xx = std::clamp(x + i, 0, w - 1);
                    acc += k[i + 2] * src[(size_t(y) * w + xx) * kFxPixelBytes + c];
                }
                mid[(size_t(y) * w + x) * 3 + c] = float(acc);
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* d = dst + (size_t(y) * w + x) * kFxPixelBytes;
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (int i = -2; i <= 2; ++i) {
                    const int yy = std::clamp(y + i, 0, h - 1);
                    acc += k[i + 2] * mid[(size_t(yy) * w + x) * 3 + c];
                }
                d[c] = uint8_t(std::clamp(std::lround(acc), 0L, 255L));
            }
            d[3] = src[(size_t(y) * w + x) * kFxPixelBytes + 3];
        }
}

CImageFx::CImageFx() = default;

int CImageFx::Setup(int width, int height, double /*frameRate*/) {
    if (width <= 0 || height <= 0 || (width & 1) || (height & 1)) return 0;
    width_ = width;
    height_ = height;
    if (!output_.Allocate(width, height) || !black_.Allocate(width, height) ||
        !current_.Allocate(width, height) || !next_.Allocate(width, height))
        return 0;
    // The work buffers follow the frame size, so no frame can overrun them.
    fitted_.assign(size_t(width) * height * kFxPixelBytes, 0);
    filtered_.assign(fitted_.size(), 0);
    photoWidth_ = width;
    photoHeight_ = height;
    from_ = to_ = &black_;
    frameRate_ = (height == 576 || height == 288) ? 25.0 : 29.97;
    return 1;
}

int CImageFx::CountFrames(const CYUV420Image* from, const CYUV420Image* to, double showSeconds,
                          double transitionSeconds, int32_t transitionType) {
    // A picture of another size would be read past its end by the transitions.
    auto usable = [&](const CYUV420Image* p) {
        return p && !p->Empty() && p->width == width_ && p->height == height_ ? p : &black_;
    };
    from_ = usable(from);
    to_ = usable(to);
    frameCounter_ = 0;
    animate_ = 0;
    showFrames_ = std::max(1, int(frameRate_ * showSeconds));
    transitionFrames_ = std::max(1, int(frameRate_ * transitionSeconds));
    totalFrames_ = showFrames_ + transitionFrames_;
    transitionType_ = transitionType;
    output_.Clear();
    black_.Clear();
    return totalFrames_;
}

int CImageFx::BeginSlide(const std::string& currentPhoto, const std::string& nextPhoto,
                         int32_t transitionType, int32_t currentPanZoom, int32_t nextPanZoom,
                         double showSeconds, double transitionSeconds) {
    if (width_ == 0) return 0;
    frameCounter_ = 0;
    LoadPhoto(nextPhoto);
    // The next slide's first picture, drawn with the cycle it will have then.
    ++panZoomCycle_;
    animate_ = 1;
    panZoomType_ = nextPanZoom;
    progress_ = 0;
    RenderPanZoom(0.0);
    --panZoomCycle_;
    advancePending_ = 1;
    next_.CopyFrom(current_);
    to_ = &next_;
    from_ = &current_;
    panZoomType_ = currentPanZoom;
    LoadPhoto(currentPhoto);
    showFrames_ = std::max(1, int(frameRate_ * showSeconds));
    transitionFrames_ = std::max(1, int(frameRate_ * transitionSeconds));
    totalFrames_ = showFrames_ + transitionFrames_;
    transitionType_ = transitionType;
    output_.Clear();
    black_.Clear();
    return totalFrames_;
}

const CYUV420Image& CImageFx::FrameAt() {
    if (!from_ || !to_) return black_;  // not set up: an empty picture
    const int counter = frameCounter_++;
    if (counter >= totalFrames_ - 1) {
        if (advancePending_) {
            ++panZoomCycle_;
            ++transitionCycle_;
            advancePending_ = 0;
        }
        return *to_;
    }
    if (counter < showFrames_) {
        if (!animate_) return *from_;
        progress_ = double(counter) / showFrames_;
        RenderPanZoom(progress_);
        return current_;
    }
    const double p = double(counter - showFrames_) / transitionFrames_;
    return RenderTransition(transitionType_, p);
}

void CImageFx::LoadPhoto(const std::string& path) {
    std::fill(fitted_.begin(), fitted_.end(), 0);
    // The blurred copy is cleared too: a photo that fails to load must not
    // let the pan/zoom draw the previous photo again.
    std::fill(filtered_.begin(), filtered_.end(), 0);
    current_.Clear();
    photoWidth_ = width_;
    photoHeight_ = height_;
    if (path.empty()) return;
    RgbImage photo;
    if (!ReadImageFile(path, photo)) return;
    const int W = width_, H = height_;
    const int64_t w = photo.width, h = photo.height;
    RgbImage fitted;
    int x0 = 0, topRow = H - 1;
    if (w * H < h * W) {
        int nw = int(w * H / h);
        if (W - nw < 2) nw = W;
        nw = std::max(nw, 1);
        if (!ResizeRgb(photo, nw, H, fitted)) return;
        x0 = (W - nw) / 2;
    } else {
        int nh = int(h * W / w);
        if (H - nh < 2) nh = H;
        nh = std::max(nh, 1);
        if (!ResizeRgb(photo, W, nh, fitted)) return;
        topRow = H - (H - nh) / 2 - 1;
    }
    for (int r = 0; r < fitted.height; ++r) {
        uint8_t* d = &fitted_[(size_t(topRow - r) * W + x0) * kFxPixelBytes];
        const uint8_t* s = &fitted.rgb[size_t(r) * fitted.width * 3];
        for (int x = 0; x < fitted.width; ++x, d += 4, s += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
    GaussianBlur(fitted_.data(), filtered_.data(), W, H);
    ConvertFitted(current_);
}

void CImageFx::ConvertFitted(CYUV420Image& dst) {
    RgbToYuv420(fitted_.data(), width_ * kFxPixelBytes, dst, height_, kFxPixelBytes, true);
}

void CImageFx::RenderPanZoom(double t) {
    const Motion m = MotionOf(panZoomType_, panZoomCycle_);
    if (!m.valid) return;
    const double Wp = photoWidth_, Hp = photoHeight_;
    double x, y, w, h;
    if (m.zoom) {
        const double s = m.in ? 1.0 - t : t;
        const double z = std::min(1.0, 0.8 + 0.2 * s);
        w = std::min(Wp, Wp * z);
        h = std::min(Hp, Hp * z);
        switch (m.anchor) {
            case 0: x = (Wp - w) / 2; y = (Hp - h) / 2; break;
            case 1: x = 0; y = (Hp - h) / 2; break;
            case 2: x = Wp - w; y = (Hp - h) / 2; break;
            case 4: x = Wp - w; y = 0; break;
            case 5: x = 0; y = Hp - h; break;
            case 6: x = Wp - w; y = Hp - h; break;
            default: x = 0; y = 0; break;
        }
    } else {
        const double s = m.in ? t : 1.0 - t;
        w = 0.8 * Wp;
        h = 0.8 * Hp;
        y = (Hp - h) / 2;
        x = 0.2 * Wp * s;
    }
    ResampleWindow(filtered_.data(), photoWidth_, photoHeight_, x, y, w, h, fitted_.data(), width_, height_);
    ConvertFitted(current_);
}

// Copies columns x0 .. x1 - 1 of `row` (one pixel when x0 == x1) from src.
// The end may be the frame width, so the last column takes part like any other.
void CImageFx::CopySpan(const CYUV420Image& src, int row, int x0, int x1) {
    CopyShiftedSpan(src, row, x0, x1, 0);
}

void CImageFx::CopyShiftedSpan(const CYUV420Image& src, int row, int x0, int x1, int d) {
    if (row < 0 || row >= height_) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    if (x0 >= width_ || x0 > x1) return;
    int n = x0 == x1 ? 1 : x1 - x0;
    // The source run must stay inside the picture as well.
    int s0 = x0 + d;
    if (s0 < 0) {
        n += s0;
        x0 -= s0;
        s0 = 0;
    }
    n = std::min(n, width_ - s0);
    if (n > 0) std::memcpy(output_.Y + row * output_.lumaStride + x0, src.Y + row * src.lumaStride + s0, n);
    const int cw = width_ / 2;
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
            const int off = (row / 2) * output_.chromaStride;
            const int soff = (row / 2) * src.chromaStride;
            std::memcpy(output_.Cb + off + c0, src.Cb + soff + cs, cn);
            std::memcpy(output_.Cr + off + c0, src.Cr + soff + cs, cn);
        }
    }
}

int32_t CImageFx::ResolveTransition(int32_t type) const {
    if (type == kTransitionAuto) return kAutoTransitions[((transitionCycle_ % 16) + 16) % 16];
    if (type == kTransitionNone) return kTransitionNone;
    if ((type >= 0 && type <= 24) || (type >= 27 && type <= 34) || type == 36 || type == 37 || type == 42 ||
        type == 43)
        return type;
    return kFadeInOut;
}

const CYUV420Image& CImageFx::RenderTransition(int32_t type, double p) {
    type = ResolveTransition(type);
    if (type == kTransitionNone || width_ == 0) return output_;
    const CYUV420Image& from = *from_;
    const CYUV420Image& to = *to_;
    const int W = width_, H = height_;
    const int cx = W / 2, cy = H / 2;
    auto fill = [&](const CYUV420Image& src) { output_.CopyFrom(src); };

    switch (type) {
        case 0: {  // BoxIn
            fill(to);
            const int bw = Trunc((1 - p) * W / 2), bh = Trunc((1 - p) * H / 2);
            if (bw > 0)
                for (int r = cy - bh; r < cy + bh; ++r) CopySpan(from, r, cx - bw, cx + bw);
            break;
        }
        case 1: {  // BoxOut
            fill(from);
            const int bw = Trunc(p * W / 2), bh = Trunc(p * H / 2);
            if (bw > 0)
                for (int r = cy - bh; r < cy + bh; ++r) CopySpan(to, r, cx - bw, cx + bw);
            break;
        }
        case 2:
        case 3: {  // CircleIn, CircleOut
            const bool in = type == 2;
            fill(in ? to : from);
            const double radius = (in ? 1 - p : p) * std::sqrt(double(W) * W + double(H) * H) / 2;
            for (int r = 0; r < H; ++r) {
                const double dy = r - cy;
                if (std::fabs(dy) >= radius) continue;
                const int half = Trunc(std::sqrt(radius * radius - dy * dy));
                if (half > 0) CopySpan(in ? from : to, r, cx - half, cx + half);
            }
            break;
        }
        case 4:  // WipeUp
            fill(from);
            for (int r = Trunc(H - p * H); r < H; ++r) CopyRow(to, r);
            break;
        case 5:  // WipeDown
            fill(from);
            for (int r = 0; r < Trunc(p * H); ++r) CopyRow(to, r);
            break;
        case 6:
        case 7: {  // WipeRight, WipeLeft
            fill(from);
            const int n = Trunc(p * W);
            if (n > 0)
                for (int r = 0; r < H; ++r) type == 6 ? CopySpan(to, r, 0, n) : CopySpan(to, r, W - n, W);
            break;
        }
        case 8: {  // VerticalBlinds
            fill(from);
            const int bw = std::max(1, W / 6);
            const int n = Trunc(p * W / 6);
            if (n > 0)
                for (int r = 0; r < H; ++r)
                    for (int b = 0; b < W; b += bw) CopySpan(to, r, b, b + n);
            break;
        }
        case 9: {  // HorizontalBlinds
            fill(from);
            const int bh = std::max(1, H / 6);
            const int n = Trunc(p * H / 6);
            for (int b = 0; b < H; b += bh)
                for (int r = b; r < b + n; ++r) CopyRow(to, r);
            break;
        }
        case 10: {  // CheckboardAcross
            fill(from);
            const int cw = std::max(2, W / 10), ch = std::max(1, H / 10);
            const int n = Trunc(p * cw);
            if (n > 0)
                for (int r = 0; r < H; ++r) {
                    const int offset = ((r / ch) & 1) ? -cw / 2 : 0;
                    for (int c = offset; c < W; c += cw) CopySpan(to, r, c, c + n);
                }
            break;
        }
        case 11: {  // CheckboardDown
            fill(from);
            const int cw = std::max(1, W / 10), ch = std::max(2, H / 10);
            const int n = Trunc(p * ch);
            for (int c = 0; c < W; c += cw) {
                const int offset = ((c / cw) & 1) ? -ch / 2 : 0;
                for (int top = offset; top < H; top += ch)
                    for (int r = std::max(top, 0); r < top + n; ++r) CopySpan(to, r, c, c + cw);
            }
            break;
        }
        case 12: {  // RandomDissolve
            fill(from);
            // A new pattern on every picture, as from a generator seeded by the clock.
            uint32_t seed = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
            const double limit = p * 32767;
            for (int by = 0; by < H; by += 3)
                for (int bx = 0; bx < W; bx += 3) {
                    seed = seed * 1103515245u + 12345u;
                    const int value = int((seed >> 16) & 0x7FFF);
                    if (value <= limit)
                        for (int r = by; r < by + 3; ++r) CopySpan(to, r, bx, bx + 3);
                }
            break;
        }
        case 13:
        case 14: {  // SplitVerticalIn, SplitVerticalOut
            fill(from);
            const int n = Trunc(p * W / 2);
            if (n > 0)
                for (int r = 0; r < H; ++r) {
                    if (type == 13) {
                        CopySpan(to, r, 0, n);
                        CopySpan(to, r, W - n, W);
                    } else {
                        CopySpan(to, r, cx - n, cx + n);
                    }
                }
            break;
        }
        case 15:
        case 16: {  // SplitHorizontalIn, SplitHorizontalOut
            fill(from);
            const int n = Trunc(p * H / 2);
            for (int i = 0; i < n; ++i) {
                if (type == 15) {
                    CopyRow(to, i);
                    CopyRow(to, H - 1 - i);
                } else {
                    CopyRow(to, cy - 1 - i);
                    CopyRow(to, cy + i);
                }
            }
            break;
        }
        case 17:
        case 18:
        case 19:
        case 20: {  // the Strips family: one diagonal edge sweeping across the frame
            fill(from);
            const int64_t k = Trunc(2 * p * H);
            const bool flipRows = type == 18 || type == 20;     // sweep upward
            const bool flipColumns = type == 19 || type == 20;  // from the left corner
            for (int r = 0; r < H; ++r) {
                // In the top-right sweep, row r shows `to` from column a to the right edge.
                const int64_t a = std::clamp<int64_t>(W - (k - r) * W / H, 0, W);
                if (a >= W) continue;
                const int row = flipRows ? H - 1 - r : r;
                if (flipColumns) CopySpan(to, row, 0, int(W - a));
                else CopySpan(to, row, int(a), W);
            }
            break;
        }
        case 21:
            Blend(from, to, p, output_);
            break;
        case 22:
            if (p <= 0.5) Blend(from, black_, 2 * p, output_);
            else Blend(black_, to, 2 * (p - 0.5), output_);
            break;
        case 23: {  // IrisCross: four corner rectangles of `from` shrink
            fill(to);
            const int a = Trunc((1 - p) * W / 2), b = Trunc((1 - p) * H / 2);
            if (a > 0)
                for (int i = 0; i < b; ++i)
                    for (int r : {i, H - 1 - i}) {
                        CopySpan(from, r, 0, a);
                        CopySpan(from, r, W - a, W);
                    }
            break;
        }
        case 24: {  // IrisDiamond
            fill(from);
            const int n = Trunc(p * H);
            for (int i = 0; i < n; ++i) {
                const int w = int(int64_t(W) * i / H);
                CopySpan(to, cy - n + i, cx - w, cx + w + 1);
                CopySpan(to, cy + n - 1 - i, cx - w, cx + w + 1);
            }
            break;
        }
        case 27: {  // ClockWipe: a hand turning clockwise from twelve o'clock
            fill(from);
            const double theta = 2 * M_PI * p;
            for (int r = 0; r < H; ++r) {
                const double up = cy - r - 0.5;  // distance above the centre
                if (up > 0) {
                    // Upper right: swept while the hand is in the first quarter up to d * tan.
                    if (theta >= M_PI / 2) CopySpan(to, r, cx, W);
                    else if (theta > 0) CopySpan(to, r, cx, cx + Trunc(up * GuardedTan(theta)));
                    // Upper left: the last quarter sweeps in from the left edge.
                    if (theta > 1.5 * M_PI)
                        CopySpan(to, r, 0, cx - Trunc(up * GuardedTan(2 * M_PI - theta)));
                } else {
                    const double down = -up;
                    // Lower right: the second quarter sweeps from the right edge toward six o'clock.
                    if (theta >= M_PI) CopySpan(to, r, cx, W);
                    else if (theta > M_PI / 2) CopySpan(to, r, cx + Trunc(down * GuardedTan(M_PI - theta)), W);
                    // Lower left: the third quarter sweeps out from six o'clock.
                    if (theta >= 1.5 * M_PI) CopySpan(to, r, 0, cx);
                    else if (theta > M_PI) CopySpan(to, r, cx - Trunc(down * GuardedTan(theta - M_PI)), cx);
                }
            }
            break;
        }
        case 28: {  // RadialWipe
            fill(from);
            const double t = GuardedTan(p * M_PI / 2);
            for (int r = 0; r < H; ++r) CopySpan(to, r, Trunc(r / t), W);
            break;
        }
        case 29: {  // PinwheelWipe: four blades, each sweeping its own quarter
            fill(from);
            const double theta = p * M_PI / 2;
            if (theta <= 0) break;
            const double t = GuardedTan(theta);
            for (int r = 0; r < H; ++r) {
                const double up = cy - r - 0.5;
                const double d = std::fabs(up);
                if (up > 0) {
                    CopySpan(to, r, cx, cx + Trunc(d * t));      // from twelve o'clock
                    CopySpan(to, r, 0, cx - Trunc(d / t));       // from nine o'clock
                } else {
                    CopySpan(to, r, cx + Trunc(d / t), W);       // from three o'clock
                    const int n = Trunc(d * t);                  // from six o'clock
                    if (n > 0) CopySpan(to, r, cx - n, cx);
                }
            }
            break;
        }
        case 30: {  // WedgeWipe
            fill(from);
            const double theta = p * M_PI;
            if (theta <= M_PI / 2) {
                const double t = GuardedTan(M_PI / 2 - theta);
                for (int r = 0; r < cy; ++r) {
                    const double d = cy - r;
                    CopySpan(to, r, Trunc(cx - d / t - 1), Trunc(cx + d / t));
                }
            } else {
                for (int r = 0; r < cy; ++r) CopyRow(to, r);
                const double t = GuardedTan(theta - M_PI / 2);
                for (int r = cy; r < H; ++r) {
                    const int half = Trunc((r - cy) / t);
                    CopySpan(to, r, 0, cx - half);
                    CopySpan(to, r, cx + half, W);
                }
            }
            break;
        }
        case 31: {  // Inset
            fill(from);
            const int n = Trunc(p * W);
            if (n > 0)
                for (int r = 0; r < Trunc(p * H); ++r) CopySpan(to, r, 0, n);
            break;
        }
        case 32:
        case 33: {  // Slide, Push
            fill(from);
            const int n = Trunc(p * W);
            for (int r = 0; r < H; ++r) {
                if (type == 33) CopyShiftedSpan(from, r, n, W, -n);
                if (n > 0) CopyShiftedSpan(to, r, 0, n, W - n);
            }
            break;
        }
        case 34: {  // BandSlide
            fill(from);
            const int band = std::max(1, H / 10);
            const int n = Trunc(p * W);
            if (n > 0)
                for (int r = 0; r < H; ++r) {
                    if ((r / band) & 1) CopyShiftedSpan(to, r, 0, n, W - n);
                    else CopyShiftedSpan(to, r, W - n, W, n - W);
                }
            break;
        }
        default: {  // 36, 37, 42, 43: the door swings
            fill(from);
            const bool vertical = type == 42 || type == 43;
            const bool farEnd = type == 37 || type == 43;  // hinge on the right / bottom edge
            const int along = vertical ? H : W;            // the axis the door opens along
            const int across = vertical ? W : H;
            const double open = std::max(std::sin(p * M_PI / 2) * along, 1.0);
            // The free edge of the door is shorter, as seen in perspective, until it lies flat.
            const double farScale = 0.6 + 0.4 * open / along;
            auto place = [&](int a, int c, int& sa, int& sc) -> bool {
                // Pixel centres, measured from the hinge.
                const double pos = (farEnd ? along - 1 - a : a) + 0.5;
                if (pos > open) return false;
                const double u = pos / open;
                const double scale = 1.0 - (1.0 - farScale) * u;
                // Perspective: equal steps on the door are shorter toward the far edge.
                const double q = u / (u + (1 - u) / farScale);
                const int fromHinge = std::min(int(q * along), along - 1);
                const double mid = across / 2.0;
                const double sAcross = (c + 0.5 - mid) / scale + mid;
                if (sAcross < 0 || sAcross >= across) return false;
                sa = farEnd ? along - 1 - fromHinge : fromHinge;
                sc = int(sAcross);
                return true;
            };
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    int sa, sc;
                    if (!place(vertical ? y : x, vertical ? x : y, sa, sc)) continue;
                    const int sx = vertical ? sc : sa, sy = vertical ? sa : sc;
                    output_.Y[y * output_.lumaStride + x] = to.Y[sy * to.lumaStride + sx];
                    if (!(x & 1) && !(y & 1)) {
                        const int co = (y / 2) * output_.chromaStride + x / 2;
                        const int cs = (sy / 2) * to.chromaStride + sx / 2;
                        output_.Cb[co] = to.Cb[cs];
                        output_.Cr[co] = to.Cr[cs];
                    }
                }
            break;
        }
    }
    return output_;
}

}  // namespace lumivale
