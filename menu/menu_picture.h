#pragma once
// The picture of a menu page: a background (a plain gradient or the user's
// image, scaled to fill), each item's thumbnail and its name under it, the
// page buttons' words. Drawn on a 0xRRGGBB surface, then converted to the
// encoder's 4:2:0 picture.

#include <cstdint>
#include <string>
#include <vector>

#include "menu/menu_layout.h"
#include "platform/image_reader.h"

namespace lumivale {

class CTextRenderer;
class CYUV420Image;

// What a menu shows of one item (a title or a chapter).
struct MenuItem {
    RgbImage thumbnail;  // empty: a grey box stands in
    std::string name;    // UTF-8
};

class CMenuPicture {
public:
    // `font` may be null (the names are then left out).
    CMenuPicture(int width, int height, const CTextRenderer* font);
    // The image the page is drawn on, scaled to the whole picture; null or
    // empty for the gradient.
    void SetBackground(const RgbImage* image);
    void Compose(const MenuPage& page, const std::vector<MenuItem>& items);
    const std::vector<uint32_t>& Surface() const { return surface_; }
    // The surface as the encoder takes it (allocated here).
    bool ToYuv(CYUV420Image& out) const;

private:
    void DrawText(const std::string& text, const MenuRect& box);

    int width_, height_;
    const CTextRenderer* font_;
    std::vector<uint32_t> background_;
    std::vector<uint32_t> surface_;
};

}  // namespace lumivale
