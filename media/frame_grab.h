#pragma once
// One picture of a media file at a chosen time, for a window to show (the
// source-range window's picture of the frame at the range's start or end).

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

struct CGrabbedFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // red first, 3 bytes a pixel, rows of width * 3
};

// The picture at `seconds` (or the last one before the end), fitted into
// width x height; false when the file has no picture there.
bool GrabFrame(const std::string& path, double seconds, int width, int height, CGrabbedFrame& frame);

}  // namespace lumivale
