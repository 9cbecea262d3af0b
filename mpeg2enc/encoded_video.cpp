/*
 * Presents a picture source coded by CEncoder as a CVideo. Open prepares the source and
 * initialises the encoder. Start applies the source's description, starts the encoder, then runs
 * the source with callbacks that let its thread help code slices. ReadCoded pulls coded bytes
 * until the encoder returns 0. The time stamps add the source's offset and report kEndOfStream
 * once reading has ended.
 */
#include "mpeg2enc/encoded_video.h"

#include "core/media_time.h"

namespace lumivale {

CEncodedVideo::CEncodedVideo(CPictureSource& pictures) : pictures_(pictures) {}

// A source's thread may be coding slices of the encoder's: it ends first.
CEncodedVideo::~CEncodedVideo() { pictures_.Stop(); }

int CEncodedVideo::SetFlip(int flip) {
    encoder_.SetFlip(flip);
    return 1;
}

int CEncodedVideo::SetWide(int wide) {
    encoder_.SetAspectRatio(wide ? 3 : 2);
    return 1;
}

int CEncodedVideo::IsGroupDrained() { return encoder_.IsGroupDrained() ? 1 : 0; }

uint32_t CEncodedVideo::LastPts() {
    const uint32_t last = encoder_.LastPts();
    // kEndOfStream, and anything above it, is passed on unchanged rather than shifted by the
    // offset.
    return last >= kEndOfStream ? kEndOfStream : last + pictures_.TimeOffset();
}

uint32_t CEncodedVideo::NextPts() { return ended_ ? kEndOfStream : encoder_.NextPts() + pictures_.TimeOffset(); }

uint32_t CEncodedVideo::NextDts() { return ended_ ? kEndOfStream : encoder_.NextDts() + pictures_.TimeOffset(); }

int CEncodedVideo::Open(const CDVDParams& params) {
    ended_ = false;
    if (!pictures_.Prepare(params)) return 0;
    return encoder_.InitFromParams(params);
}

int CEncodedVideo::Start() {
    const PictureDescription d = pictures_.Describe(encoder_.FrameRate());
    if (d.wide) encoder_.SetAspectRatio(3);
    if (d.ownScan) encoder_.SetInterlace(d.interlaced, d.topFieldFirst);
    encoder_.SetPictureSource(&pictures_);
    if (d.pictureCount >= 0) encoder_.SetTotalFrames(d.pictureCount);
    if (!encoder_.Start()) return 0;
    EncoderAssist assist;
    // The source's thread may call assist to code rows of the encoder's current picture, and
    // setSignal lets the encoder wake it when rows open.
    assist.assist = [this] { encoder_.Assist(); };
    assist.setSignal = [this](std::function<void()> signal) { encoder_.SetAssistSignal(std::move(signal)); };
    return pictures_.Run(assist);
}

int CEncodedVideo::ResolutionClass() {
    const int w = encoder_.OutputWidth();
    // A 720 width gives 0 and 704 gives 1; any other width gives 2, or 3 below 401 lines (352x240
    // gives 3, 352x480 gives 2).
    if (w == 720) return 0;
    if (w == 704) return 1;
    return 2 + (encoder_.OutputHeight() < 401 ? 1 : 0);
}

// Rates above 26 Hz, such as 29.97, count as 30, and everything else as 25.
int CEncodedVideo::FramesPerSecond() { return encoder_.FrameRate() > 26.0 ? 30 : 25; }

int CEncodedVideo::IsWide() { return encoder_.AspectRatio() == 3 ? 1 : 0; }

int CEncodedVideo::ReadCoded(uint8_t* dest, int maxBytes) {
    if (ended_) return 0;
    const int n = encoder_.Read(dest, maxBytes);
    // The end latches: later reads and time stamps no longer call the encoder.
    if (n == 0) ended_ = true;
    return n;
}

}  // namespace lumivale
