#pragma once
// The subpicture of a menu page: a frame of pattern pixels around each
// thumbnail button and a bar under each text button, invisible in the
// normal state (contrast 0). The player shows a button's pixels in the
// colours of the highlight table while it is selected or activated.

#include <array>
#include <cstdint>
#include <vector>

#include "menu/menu_layout.h"

namespace lumivale {

class CHighlightSubpicture {
public:
    // The PGC palette entries the menu uses (0xYYCrCb) and the colour
    // tables of the highlight information for them.
    static constexpr int kPatternPixel = 1;
    static constexpr uint8_t kSelectedColour = 2;
    static constexpr uint8_t kActivatedColour = 3;
    static std::array<uint32_t, 16> Palette();
    // Selected and activated: the pattern pixels opaque in the colour given,
    // everything else transparent.
    static uint32_t SelectedColours() { return uint32_t(kSelectedColour) << 20 | 0xF0; }
    static uint32_t ActivatedColours() { return uint32_t(kActivatedColour) << 20 | 0xF0; }

    CHighlightSubpicture(int width, int height);
    // Draws the page's buttons; then Encode codes the unit.
    void Draw(const MenuPage& page);
    // The subpicture unit (whole picture, shown at once and never stopped).
    std::vector<uint8_t> Encode() const;
    const std::vector<uint8_t>& Pixels() const { return pixels_; }

private:
    void Fill(int x0, int y0, int x1, int y1);

    int width_, height_;
    std::vector<uint8_t> pixels_;  // 2-bit values, a byte each
};

}  // namespace lumivale
