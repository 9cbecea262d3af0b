#pragma once
// A composed 4:2:0 picture as a QImage for the screen (the preview pane and
// the effect sample), converted with the studio-range matrix the encoder's
// pictures are made with.

#include <QImage>
#include <cstring>
#include <vector>

#include "picture/pixel_convert.h"
#include "picture/yuv_image.h"

namespace lumivale::gui {

inline QImage ScreenPicture(const CYUV420Image& yuv) {
    QImage image(yuv.width, yuv.height, QImage::Format_RGB888);
    const size_t rowBytes = size_t(yuv.width) * 3;
    // Straight into the image when its rows hold nothing after the pixels.
    if (size_t(image.bytesPerLine()) == rowBytes) {
        Yuv420ToRgb(yuv, image.bits());
        return image;
    }
    std::vector<uint8_t> rgb(rowBytes * size_t(yuv.height));
    Yuv420ToRgb(yuv, rgb.data());
    for (int y = 0; y < yuv.height; ++y) std::memcpy(image.scanLine(y), rgb.data() + size_t(y) * rowBytes, rowBytes);
    return image;
}

}  // namespace lumivale::gui
