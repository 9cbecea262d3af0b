/*
 * Draws the highlight shapes of a menu page's buttons into an image of 2-bit pixels and codes it
 * as one DVD subpicture unit. Draw clears and fills pixels_. Encode run-length codes the even
 * rows, then the odd rows, through CNibbleWriter, and appends one control sequence that points at
 * both. Palette supplies the 16 colours as packed Y, Cr and Cb.
 */
#include "menu/highlight_subpicture.h"

#include <algorithm>

#include "core/byte_io.h"

namespace lumivale {

namespace {

// Nibbles of a subpicture's run-length code, each row ending on a byte.
class CNibbleWriter {
public:
    explicit CNibbleWriter(std::vector<uint8_t>& out) : out_(out) {}
    // Writes the low `nibbles` nibbles of value, most significant first.
    void Put(uint32_t value, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i) PutNibble((value >> (4 * i)) & 0xF);
    }
    // low_ tells whether the next nibble fills the low half of the last byte.
    void PutNibble(uint32_t v) {
        if (!low_) out_.push_back(uint8_t(v << 4));
        else out_.back() |= uint8_t(v);
        low_ = !low_;
    }
    void Align() {
        if (low_) PutNibble(0);
    }

private:
    std::vector<uint8_t>& out_;
    bool low_ = false;
};

// Codes n pixels of colour c as n<<2|c in the fewest nibbles for its size. For example, 10 pixels
// of colour 1 give 41, the nibbles 2 and 9.
void PutRun(CNibbleWriter& w, int n, int c) {
    if (n < 4) w.Put(uint32_t(n << 2 | c), 1);
    else if (n < 16) w.Put(uint32_t(n << 2 | c), 2);
    else if (n < 64) w.Put(uint32_t(n << 2 | c), 3);
    else w.Put(uint32_t(n << 2 | c), 4);
}

void PutRow(CNibbleWriter& w, const uint8_t* p, int width) {
    for (int x = 0; x < width;) {
        int n = 1;
        while (x + n < width && p[x + n] == p[x]) ++n;
        // A run longer than 255 that reaches the row end is coded as count 0 with its colour,
        // meaning the rest of the row; other runs are split into pieces of at most 255.
        if (x + n == width && n > 255) {
            w.Put(uint32_t(p[x] & 3), 4);  // to the end of the row
        } else {
            const int run = std::min(n, 255);
            PutRun(w, run, p[x] & 3);
            n = run;
        }
        x += n;
    }
    // Each row must start on a byte, so a half-filled byte is padded with a zero nibble.
    w.Align();
}

// Y, Cr, Cb of the menu's colours: black, white, the selected yellow and the
// activated orange-red.
uint32_t YCrCb(int r, int g, int b) {
    // Integer studio-range conversion: black gives 16, 128, 128 (0x108080), and white gives 235,
    // 128, 128.
    const int y = 16 + (66 * r + 129 * g + 25 * b + 128) / 256;
    const int cr = 128 + (112 * r - 94 * g - 18 * b + 128) / 256;
    const int cb = 128 + (-38 * r - 74 * g + 112 * b + 128) / 256;
    return uint32_t(y << 16 | cr << 8 | cb);
}

}  // namespace

std::array<uint32_t, 16> CHighlightSubpicture::Palette() {
    std::array<uint32_t, 16> palette{};
    // Each entry not set below stays black.
    palette.fill(YCrCb(0, 0, 0));
    palette[1] = YCrCb(255, 255, 255);
    palette[kSelectedColour] = YCrCb(255, 220, 0);
    palette[kActivatedColour] = YCrCb(255, 64, 32);
    return palette;
}

CHighlightSubpicture::CHighlightSubpicture(int width, int height)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height), 0) {}

// The bounds are inclusive and are clamped to the image.
void CHighlightSubpicture::Fill(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, width_ - 1), y1 = std::min(y1, height_ - 1);
    for (int y = y0; y <= y1; ++y)
        std::fill(pixels_.begin() + y * width_ + x0, pixels_.begin() + y * width_ + x1 + 1, uint8_t(kPatternPixel));
}

void CHighlightSubpicture::Draw(const MenuPage& page) {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    for (const MenuButton& b : page.buttons) {
        const MenuRect& a = b.area;
        // A thumbnail with x1 below x0 marks a text-only button.
        if (b.thumbnail.x1 >= b.thumbnail.x0) {
            // A frame 4 pixels wide between the rectangle and the thumbnail.
            Fill(a.x0, a.y0, a.x1, a.y0 + 3);
            Fill(a.x0, a.y1 - 3, a.x1, a.y1);
            Fill(a.x0, a.y0, a.x0 + 3, a.y1);
            Fill(a.x1 - 3, a.y0, a.x1, a.y1);
        } else {
            Fill(a.x0, a.y1 - 3, a.x1, a.y1);  // a bar under the word
        }
    }
}

std::vector<uint8_t> CHighlightSubpicture::Encode() const {
    // The first 4 bytes are filled at the end with the unit's size and the control sequence's
    // offset.
    std::vector<uint8_t> unit(4, 0);
    CNibbleWriter w(unit);
    const size_t topField = unit.size();
    // Rows 0, 2, 4 and so on form the top field and rows 1, 3, 5 and so on the bottom field; their
    // start offsets go into the field-offset command.
    for (int y = 0; y < height_; y += 2) PutRow(w, &pixels_[size_t(y) * size_t(width_)], width_);
    const size_t bottomField = unit.size();
    for (int y = 1; y < height_; y += 2) PutRow(w, &pixels_[size_t(y) * size_t(width_)], width_);
    const size_t control = unit.size();
    const uint8_t commands[] = {
        0x00, 0x00, 0x00, 0x00,    // date 0, the next sequence (this one)
        0x00,                      // forced start of display
        0x03, 0x00, 0x10,          // colours: background 0, pattern 1
        0x04, 0x00, 0x00,          // contrast: all transparent unless highlighted
        0x05, 0, 0, 0, 0, 0, 0,    // display area
        0x06, 0, 0, 0, 0,          // field offsets
        0xFF};
    unit.insert(unit.end(), std::begin(commands), std::end(commands));
    uint8_t* c = unit.data() + control;
    PutBE16(c, 2, uint32_t(control));
    const int x2 = width_ - 1, y2 = height_ - 1;
    // The display area packs start and end as 12-bit values; for example, width 720 gives end 719,
    // written as bytes 0x02 and 0xCF.
    c[12] = 0, c[13] = uint8_t(x2 >> 8), c[14] = uint8_t(x2);
    c[15] = 0, c[16] = uint8_t(y2 >> 8), c[17] = uint8_t(y2);
    PutBE16(c, 19, uint32_t(topField));
    PutBE16(c, 21, uint32_t(bottomField));
    // The pad to an even length comes before the size is written, so the size includes it.
    if (unit.size() & 1) unit.push_back(0xFF);
    PutBE16(unit.data(), 0, uint32_t(unit.size()));
    PutBE16(unit.data(), 2, uint32_t(control));
    return unit;
}

}  // namespace lumivale
