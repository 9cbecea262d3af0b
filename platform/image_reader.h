#pragma once
// Photo and still-image files (JPEG, PNG, TIFF, GIF, BMP) decoded into 8-bit
// R, G, B rows, top row first, plus the resampler that fits them to a frame.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, R G B, top row first
};

// Pictures with more pixels than this are refused before they are decoded
// rather than risking a huge allocation: 128 megapixels, above the largest
// camera photos and most panoramas (384 MB as RGB).
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 27;

// Decodes the file by its content (not its name). JPEG photos are turned
// upright by their EXIF orientation. Returns 1 on success, 0 on failure with a
// short reason in *error when given; `out` is empty after a failure. Pictures
// of more than `maxPixels` are refused.
int ReadImageFile(const std::string& path, RgbImage& out, std::string* error = nullptr,
                  int64_t maxPixels = kMaxImagePixels);

// The EXIF orientation (1..8) stored in a JPEG's APP1 segment payload
// ("Exif\0\0" + TIFF structure), or 1 when absent or unreadable.
int ExifOrientation(const uint8_t* app1, size_t size);

// Turns a picture stored with EXIF orientation 1..8 upright.
void ApplyOrientation(RgbImage& image, int orientation);

// Resizes with a triangle filter widened to the scale when shrinking (area
// averaging) and bilinear when enlarging. Returns 0 for empty sizes.
int ResizeRgb(const RgbImage& src, int width, int height, RgbImage& dst);

}  // namespace lumivale
