#pragma once
// Turning a photo of a slide show: the photo is decoded (upright by its EXIF
// orientation), turned, and written as a new JPEG beside it, named from the
// old one with "-r.jpg"; the original file is never touched.

#include <string>

namespace lumivale {

enum class PhotoTurn : int {
    kClockwise90 = 0,
    k180 = 1,
    kCounterClockwise90 = 2,
};

// Quality of the turned copies.
inline constexpr int kRotatedJpegQuality = 80;

// "<folder>/<base>-r.jpg" of a photo path: its extension (if any) replaced.
std::string RotatedPhotoPath(const std::string& path);

// Writes the turned copy of `path` and returns its path in `rotatedPath`.
// False with `error` set when the photo cannot be decoded or the copy cannot
// be written (no file is left then).
bool RotatePhoto(const std::string& path, PhotoTurn turn, std::string& rotatedPath, std::string& error);

}  // namespace lumivale
