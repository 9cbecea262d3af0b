/*
 * Grabs one picture by opening a CMediaDecoder for pictures only, seeking, running it and reading
 * a single picture, which is converted from YUV 4:2:0 to packed RGB.
 */
#include "media/frame_grab.h"

#include "media/media_decoder.h"
#include "picture/pixel_convert.h"
#include "picture/yuv_image.h"

namespace lumivale {

bool GrabFrame(const std::string& path, double seconds, int width, int height, CGrabbedFrame& frame) {
    CMediaDecoder decoder;
    decoder.SetWant(true, false);
    decoder.SetTarget(width, height, CMediaDecoder::kNtscRate);
    if (!decoder.Open(path, true) || !decoder.HasVideo()) return false;
    if (seconds > 0 && !decoder.Seek(seconds, 1.0)) return false;
    if (!decoder.Run()) return false;
    CYUV420Image picture;
    if (!picture.Allocate(width, height)) return false;
    const int ok = decoder.ReadPicture(picture);
    // The decoder is stopped whether or not a picture came.
    decoder.Stop();
    if (!ok) return false;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.rgb.resize(size_t(frame.width) * size_t(frame.height) * 3);
    Yuv420ToRgb(picture, frame.rgb.data());
    return true;
}

}  // namespace lumivale
