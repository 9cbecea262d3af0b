/*
 * Implements the effect name look-ups and the CImageFx compositor. Setup sizes every picture and
 * work buffer. BeginSlide loads the next photo and then the current one through the same buffers.
 * FrameAt walks a slide's frames: pan/zoom renders of the current photo, then transition frames
 * from `from_` toward `to_`, then the next slide's first picture. panZoomCycle_ and
 * transitionCycle_ advance once per slide and drive the "Auto" choices.
 */
#include "slideshow/image_fx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/pixel_convert.h"
#include "platform/image_reader.h"
#include "slideshow/transitions.h"

namespace lumivale {

// Ends at the null name where Lookup and NameOf stop; ids 0 to 15 are the cases of MotionOf, and
// 999 is kPanZoomAuto.
const FxName kPanZoomNames[] = {
    {999, "Auto"}, {0, "ZoomIn"}, {1, "ZoomOut"}, {2, "PanLeft"}, {3, "PanRight"},
    {4, "ZoomIn and PanLeft"}, {5, "ZoomIn and PanRight"}, {6, "ZoomOut and PanLeft"},
    {7, "ZoomOut and PanRight"}, {8, "ZoomIn to UpperLeft"}, {9, "ZoomIn to LowerLeft"},
    {10, "ZoomIn to UpperRight"}, {11, "ZoomIn to LowerRight"}, {12, "ZoomOut from UpperLeft"},
    {13, "ZoomOut from LowerLeft"}, {14, "ZoomOut from UpperRight"}, {15, "ZoomOut from LowerRight"},
    {-1, nullptr},
};

namespace {

// An exact, case-sensitive match; the first entry with a null name ends the search.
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

// The ids that "Auto" steps through, one per slide, chosen by transitionCycle_ modulo 16.
constexpr int32_t kAutoTransitions[16] = {0, 1, 2, 3, 4, 5, 27, 29, 23, 24, 28, 30, 10, 11, 13, 16};

}  // namespace

// Unlike Lookup, this skips entries that have no name and stops only at id -1.
int32_t LookupTransition(const std::string& name) {
    for (const TransitionEntry* e = kTransitions; e->id != -1; ++e)
        if (e->name && name == e->name) return e->id;
    return -1;
}
int32_t LookupPanZoom(const std::string& name) { return Lookup(kPanZoomNames, name); }
const char* TransitionName(int32_t id) {
    const TransitionEntry* e = FindTransition(id);
    return e ? e->name : nullptr;
}
const char* PanZoomName(int32_t id) { return NameOf(kPanZoomNames, id); }

CImageFx::CImageFx() = default;

int CImageFx::Setup(int width, int height, double /*frameRate*/) {
    // Odd sizes are refused because RenderTransition passes on the halved sizes width_/2 and
    // height_/2.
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
    // Both ends start at black, so FrameAt has a picture to return before any slide begins.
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
    // Each phase gets at least one frame. At 29.97, 3 s gives int(89.91) = 89 show frames, and 0 s
    // still gives 1.
    showFrames_ = std::max(1, int(frameRate_ * showSeconds));
    transitionFrames_ = std::max(1, int(frameRate_ * transitionSeconds));
    totalFrames_ = showFrames_ + transitionFrames_;
    transitionType_ = transitionType;
    output_.Clear();
    black_.Clear();
    return totalFrames_;
}

// The next photo is loaded and drawn first because LoadPhoto and RenderPanZoom both write
// current_. Its first pan/zoom picture must be copied to next_ before the current photo replaces
// it. The cycle is raised for that one draw, so it matches the value the next slide will have.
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
    // Lets FrameAt advance both cycles exactly once, at the slide's last frame.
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

// With 89 show frames and 29 transition frames (118 in all), counters 0-88 are pan/zoom at
// progress counter/89. Counters 89-116 are the transition at (counter-89)/29. Counter 117 and
// later return to_, the next slide's first picture, so that slide starts without a jump. Without
// animation, the show phase returns from_ unchanged.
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
    // An empty path or a photo that cannot be read leaves the cleared buffers, so the slide shows
    // black.
    if (path.empty()) return;
    RgbImage photo;
    if (!ReadImageFile(path, photo)) return;
    const int W = width_, H = height_;
    const int64_t w = photo.width, h = photo.height;
    RgbImage fitted;
    int x0 = 0, topRow = H - 1;
    // Compares aspect ratios by cross-multiplying in 64 bits. A 3000x4000 photo in a 720x480 frame
    // gives 1 440 000 < 2 880 000, so it is scaled to 360x480 and centred at x0 = 180. A gap of
    // under 2 pixels is removed by stretching to the full size.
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
        // Rows are stored bottom-up. For a 360-line photo in 480 lines, topRow is 480 - 60 - 1 =
        // 419, so resized rows 0..359 land on buffer rows 419 down to 60.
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
    // The pan/zoom samples this blurred copy, while current_ first gets the unblurred fit.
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
        // Zoom in moves z from 1 at t = 0 to 0.8 at t = 1. At t = 0.5, z = 0.9, and a 720x480
        // photo gives a 648x432 window, centred at (36, 24) for anchor 0.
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
        // A pan keeps an 80% window centred vertically and slides x between 0 and 0.2 Wp (0 to 144
        // for a width of 720); `in` picks the direction.
        const double s = m.in ? t : 1.0 - t;
        w = 0.8 * Wp;
        h = 0.8 * Hp;
        y = (Hp - h) / 2;
        x = 0.2 * Wp * s;
    }
    // The window is scaled back to the full frame into fitted_, so FittedBuffer then holds this
    // rendered frame rather than the photo.
    ResampleWindow(filtered_.data(), photoWidth_, photoHeight_, x, y, w, h, fitted_.data(), width_, height_);
    ConvertFitted(current_);
}

int32_t CImageFx::ResolveTransition(int32_t type) const {
    // The double modulo keeps a negative cycle in range. An id with no entry, or with no render
    // function, falls back to kFadeInOut.
    if (type == kTransitionAuto) return kAutoTransitions[((transitionCycle_ % 16) + 16) % 16];
    if (type == kTransitionNone) return kTransitionNone;
    const TransitionEntry* entry = FindTransition(type);
    return entry && entry->render ? type : kFadeInOut;
}

const CYUV420Image& CImageFx::RenderTransition(int32_t type, double p) {
    type = ResolveTransition(type);
    // For None, the transition phase shows output_ as CountFrames or BeginSlide last cleared it.
    if (type == kTransitionNone || width_ == 0) return output_;
    const CTransitionCanvas canvas{*from_, *to_, black_, output_, width_, height_, width_ / 2, height_ / 2};
    FindTransition(type)->render(canvas, p, type);
    return output_;
}

}  // namespace lumivale
