/*
 * Composes menu page pictures on a 0xRRGGBB surface. SetBackground prepares the background once,
 * and Compose copies it onto the surface for each page and draws thumbnails and text over it.
 * ToYuv then converts the surface for the encoder. Compose must run before ToYuv, since the
 * surface is empty until then.
 */
#include "menu/menu_picture.h"

#include <algorithm>

#include "picture/pixel_convert.h"
#include "picture/yuv_image.h"
#include "platform/text_renderer.h"
#include "subtitle/sub_files.h"

namespace lumivale {

namespace {

uint32_t Rgb(int r, int g, int b) { return uint32_t(r << 16 | g << 8 | b); }

// There is no clipping: the image must lie wholly within the surface at (x0, y0).
void Paste(std::vector<uint32_t>& surface, int width, const RgbImage& image, int x0, int y0) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
            surface[size_t(y0 + y) * size_t(width) + size_t(x0 + x)] = Rgb(p[0], p[1], p[2]);
        }
}

}  // namespace

CMenuPicture::CMenuPicture(int width, int height, const CTextRenderer* font)
    : width_(width), height_(height), font_(font), background_(size_t(width) * size_t(height)) {
    SetBackground(nullptr);
}

void CMenuPicture::SetBackground(const RgbImage* image) {
    RgbImage scaled;
    // A null or empty image, or one that ResizeRgb fails on, falls back to the gradient below.
    if (image && image->width > 0 && ResizeRgb(*image, width_, height_, scaled)) {
        background_.assign(background_.size(), 0);
        Paste(background_, width_, scaled, 0, 0);
        return;
    }
    // Deep blue at the top to near black at the bottom.
    for (int y = 0; y < height_; ++y) {
        // t runs from 0 to 255 down the picture; at 576 lines the top row is (24, 48, 110) and the
        // bottom row, with t = 255, is (5, 11, 23).
        const int t = y * 256 / height_;
        const uint32_t c = Rgb(24 - 20 * t / 256, 48 - 38 * t / 256, 110 - 88 * t / 256);
        std::fill(background_.begin() + y * width_, background_.begin() + (y + 1) * width_, c);
    }
}

void CMenuPicture::DrawText(const std::string& text, const MenuRect& box) {
    if (!font_ || text.empty()) return;
    const std::u32string chars = DecodeCueText(text);
    const int boxWidth = box.x1 - box.x0 + 1;
    // Characters are dropped from the end until the text fits the box, so an over-long name is cut
    // short instead of spilling out.
    std::u32string shown = chars;
    while (!shown.empty() && font_->Width(shown) > boxWidth) shown.pop_back();
    // Centred: a 100-pixel text in a 180-pixel box starts 40 pixels in.
    const int x = box.x0 + (boxWidth - font_->Width(shown)) / 2;
    // A black copy at each of the nine offsets around the position gives a one-pixel outline under
    // the white text.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            font_->Draw(surface_.data(), width_, height_, x + dx, box.y0 + dy, shown, 0x000000);
    font_->Draw(surface_.data(), width_, height_, x, box.y0, shown, 0xFFFFFF);
}

void CMenuPicture::Compose(const MenuPage& page, const std::vector<MenuItem>& items) {
    surface_ = background_;
    for (const MenuButton& b : page.buttons) {
        if (b.action != EMenuAction::kPlayItem) {
            DrawText(b.text, b.label);
            continue;
        }
        const MenuRect& t = b.thumbnail;
        const int w = t.x1 - t.x0 + 1, h = t.y1 - t.y0 + 1;
        // An item number beyond the end of items gets the grey box and no name.
        const MenuItem* item = b.item < int(items.size()) ? &items[size_t(b.item)] : nullptr;
        RgbImage thumb;
        if (item && item->thumbnail.width > 0 && ResizeRgb(item->thumbnail, w, h, thumb)) {
            Paste(surface_, width_, thumb, t.x0, t.y0);
        } else {
            for (int y = t.y0; y <= t.y1; ++y)
                std::fill(surface_.begin() + y * width_ + t.x0, surface_.begin() + y * width_ + t.x1 + 1,
                          Rgb(96, 96, 96));
        }
        if (item) DrawText(item->name, b.label);
    }
}

bool CMenuPicture::ToYuv(CYUV420Image& out) const {
    if (!out.Allocate(width_, height_)) return false;
    // 0xRRGGBB words are blue, green, red, 0 in memory; the surface is top
    // down, so its last row is handed over with a negative stride.
    const uint8_t* last = reinterpret_cast<const uint8_t*>(surface_.data() + size_t(height_ - 1) * size_t(width_));
    RgbToYuv420(last, -width_ * 4, out, height_, 4, false);
    return true;
}

}  // namespace lumivale
