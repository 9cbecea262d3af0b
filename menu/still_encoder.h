#pragma once
// One picture coded as a whole MPEG-2 stream with our encoder: sequence
// header, one closed group with one I picture, sequence end. A menu page's
// background.

#include <cstdint>
#include <vector>

namespace lumivale {

class CYUV420Image;

// The coded stream of `picture` (720 wide, 480 or 576 high) at the disc's
// standard and aspect; empty when the encoder cannot be set up.
std::vector<uint8_t> EncodeStillPicture(const CYUV420Image& picture, bool pal, bool wide);

}  // namespace lumivale
