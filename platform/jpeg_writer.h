#pragma once
// Writes 8-bit R, G, B pictures as baseline JPEG files through libjpeg (the
// rotated copies of photos). The file is written beside its final name and
// renamed into place, so a failed write never leaves a half picture there.

#include <string>

#include "platform/image_reader.h"

namespace lumivale {

// Writes `image` to `path` at `quality` (1..100). Returns 1 on success, 0 on
// failure with a short reason in *error when given.
int WriteJpegFile(const std::string& path, const RgbImage& image, int quality, std::string* error = nullptr);

}  // namespace lumivale
