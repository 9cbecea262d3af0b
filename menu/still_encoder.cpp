/*
 * Codes one YUV picture as a complete MPEG-2 stream. The DVD parameters for the requested standard
 * and aspect fix the frame size, and the picture must match it. An encoder is set to one group of
 * one picture and is fed through a private source that hands the picture out once. The coded bytes
 * are drained by repeated Read calls into a vector, and any failed setup step yields an empty
 * vector.
 */
#include "menu/still_encoder.h"

#include "core/dvd_params.h"
#include "mpeg2enc/encoder.h"
#include "mpeg2enc/picture_source.h"
#include "picture/yuv_image.h"

namespace lumivale {

namespace {

// Hands the encoder one picture.
class COnePicture final : public CPictureSource {
public:
    explicit COnePicture(const CYUV420Image& picture) : picture_(picture) {}
    int Prepare(const CDVDParams&) override { return 1; }
    PictureDescription Describe(double) override { return PictureDescription{1}; }
    int Run(const EncoderAssist&) override { return 1; }
    void Stop() override {}
    uint32_t TimeOffset() const override { return 0; }
    int NextPicture(CYUV420Image& out) override {
        // Returning 0, after the first call or on a size mismatch, makes the encoder's fetch fail,
        // which it treats as the end of the source.
        if (given_ || out.width != picture_.width || out.height != picture_.height) return 0;
        out.CopyFrom(picture_);
        given_ = true;
        return 1;
    }

private:
    // Held by reference: the caller's picture must outlive this source, as it does within
    // EncodeStillPicture.
    const CYUV420Image& picture_;
    bool given_ = false;
};

}  // namespace

std::vector<uint8_t> EncodeStillPicture(const CYUV420Image& picture, bool pal, bool wide) {
    CDVDParams params;
    SetTvFormat(params, 0, wide ? 1 : 0, pal ? 1 : 0);
    // A still is worth the bits: the rate of a fast picture sequence.
    params.videoBitRate = 8000000.0;
    // Checked only after SetTvFormat, because that call is what fills in the expected width and
    // height.
    if (picture.width != params.width || picture.height != params.height) return {};
    CEncoder encoder;
    if (!encoder.InitFromParams(params)) return {};
    COnePicture source(picture);
    encoder.SetGopLength(1);
    encoder.SetTotalFrames(1);
    encoder.SetPictureSource(&source);
    if (!encoder.Start()) return {};
    std::vector<uint8_t> coded;
    uint8_t buffer[65536];
    // Read returns 0 once the stream has ended, so each pass appends at most 64 KiB until then.
    for (int n; (n = encoder.Read(buffer, int(sizeof buffer))) > 0;) coded.insert(coded.end(), buffer, buffer + n);
    return coded;
}

}  // namespace lumivale
