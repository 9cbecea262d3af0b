#pragma once
// The picture compositor of one slide show: fits each photo into the frame,
// animates it with a pan/zoom motion, and draws the transition to the next
// slide's first picture.

#include <cstdint>
#include <string>
#include <vector>

#include "picture/compositing.h"
#include "picture/yuv_image.h"

namespace lumivale {

// Pan/zoom motion ids (the project file and the window use the names below).
enum PanZoomType : int32_t {
    kPanZoomNone = -1,
    kZoomIn = 0,
    kZoomOut = 1,
    kPanLeft = 2,
    kPanRight = 3,
    kPanZoomAuto = 999,
};

// Transition ids; ids without a constant here are named only in the table.
enum TransitionType : int32_t {
    kTransitionNone = -1,
    kBoxIn = 0,
    kBlend = 21,
    kFadeInOut = 22,
    kTransitionAuto = 999,
};

struct FxName {
    int32_t id;
    const char* name;
};

// Ends with {-1, nullptr}. The transitions' names are in their own table
// (transitions.h).
extern const FxName kPanZoomNames[];

// Exact-match look-ups; -1 for a name that is not in the table.
int32_t LookupTransition(const std::string& name);
int32_t LookupPanZoom(const std::string& name);
// The name of an id, or nullptr.
const char* TransitionName(int32_t id);
const char* PanZoomName(int32_t id);

class CImageFx {
public:
    CImageFx();
    CImageFx(const CImageFx&) = delete;
    CImageFx& operator=(const CImageFx&) = delete;

    // Sizes the pictures and work buffers and sets the rate: 25 for 576 or
    // 288 lines, 29.97 otherwise (the given rate is not used). 0 on bad sizes.
    int Setup(int width, int height, double frameRate);

    // Counts a slide's frames without decoding; a null picture means black.
    int CountFrames(const CYUV420Image* from, const CYUV420Image* to, double showSeconds,
                    double transitionSeconds, int32_t transitionType);

    // Starts a slide; an empty path means no photo (black). Returns total frames.
    int BeginSlide(const std::string& currentPhoto, const std::string& nextPhoto, int32_t transitionType,
                   int32_t currentPanZoom, int32_t nextPanZoom, double showSeconds,
                   double transitionSeconds);

    // The picture for the current frame of the slide; advances the counter.
    const CYUV420Image& FrameAt();

    // Draws transition `type` at progress p from `from` to `to` into the output
    // picture and returns it (what FrameAt does during the transition phase).
    const CYUV420Image& RenderTransition(int32_t type, double p);

    double FrameRate() const { return frameRate_; }
    int ShowFrames() const { return showFrames_; }
    int TransitionFrames() const { return transitionFrames_; }
    int TotalFrames() const { return totalFrames_; }
    int PanZoomCycle() const { return panZoomCycle_; }
    int TransitionCycle() const { return transitionCycle_; }
    const CYUV420Image& CurrentPicture() const { return current_; }
    // The fitted photo (bottom-up rows) as last loaded or rendered.
    const uint8_t* FittedBuffer() const { return fitted_.data(); }

    // The transition actually drawn for `type` this slide ("Auto" resolved).
    int32_t ResolveTransition(int32_t type) const;

private:
    void LoadPhoto(const std::string& path);
    void RenderPanZoom(double t);
    void ConvertFitted(CYUV420Image& dst);

    int width_ = 0, height_ = 0;
    CYUV420Image output_, black_, current_, next_;
    const CYUV420Image* from_ = nullptr;
    const CYUV420Image* to_ = nullptr;
    double frameRate_ = 29.97;
    int32_t transitionType_ = kTransitionNone;
    int totalFrames_ = 0;
    int transitionFrames_ = 0;
    int showFrames_ = 0;
    int frameCounter_ = 0;
    int animate_ = 0;
    double progress_ = 0;
    int32_t panZoomType_ = kPanZoomNone;
    std::vector<uint8_t> fitted_;    // bottom-up, 4 bytes per pixel
    std::vector<uint8_t> filtered_;  // the fitted photo after the blur
    int photoWidth_ = 0, photoHeight_ = 0;
    int panZoomCycle_ = 0;
    int transitionCycle_ = 0;
    int advancePending_ = 1;
};

}  // namespace lumivale
