/*
 * Turns one text cue into a DVD subpicture unit. Calls must go DrawCue (or BeginText and
 * DrawLine), then Index, then Encode. Drawing fills the RGB surface, Index maps the drawn rows to
 * 2-bit indices, and Encode run-length codes the rows from kFirstRow to the frame height into
 * unit_ and appends the control sequences. The surface always has 576 rows; for NTSC only the
 * first 480 are coded.
 */
#include "subtitle/sub_picture.h"

#include <algorithm>
#include <cmath>

#include "core/byte_io.h"
#include "platform/text_renderer.h"
#include "subtitle/sub_files.h"

namespace lumivale {

CSubPicture::CSubPicture(int ntsc, int64_t duration, const CTextRenderer* font)
    : ntsc_(ntsc),
      height_(ntsc ? 480 : 576),
      duration_(duration),
      font_(font),
      surface_(size_t(kWidth) * kSurfaceHeight, kBackground),
      index_(size_t(kWidth) * kSurfaceHeight, 0),
      unit_(kUnitCapacity, 0) {}

void CSubPicture::BeginText(int lines) {
    std::fill(surface_.begin(), surface_.end(), kBackground);
    lines_ = std::clamp(lines, 1, 4);
    drawn_ = 0;
    // The block ends at row 453: two lines give top_ 389, four give 325.
    top_ = 453 - kCellHeight * lines_;
}

void CSubPicture::DrawLine(int i, const std::string& text) {
    const int y = top_ + kCellHeight * i;
    drawn_ = std::max(drawn_, i + 1);
    if (!font_) return;
    const std::u32string chars = DecodeCueText(StripCueTags(text));
    const int width = font_->Width(chars);
    // A line wider than the frame starts at column 0 instead of being centred.
    const int x = width > kWidth ? 0 : (kWidth - width) / 2;
    // The outline is the text drawn in black at twelve offsets (three rows by four columns) before
    // the coloured text goes on top.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 2; ++dx)
            font_->Draw(surface_.data(), kWidth, kSurfaceHeight, x + dx, y + dy, chars, kOutlineColour);
    font_->Draw(surface_.data(), kWidth, kSurfaceHeight, x, y, chars, kTextColour);
}

void CSubPicture::DrawCue(const std::string& text, int lines) {
    BeginText(lines);
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t bar = text.find("||", pos);
        if (bar == std::string::npos) break;
        DrawLine(i, text.substr(pos, bar - pos));
        pos = bar + 2;
    }
}

void CSubPicture::Index() {
    std::fill(index_.begin(), index_.end(), 0);
    // Only the rows from 8 above the block to the last drawn line, clipped to the frame height,
    // are mapped; all others stay index 0.
    const int last = std::min(top_ + kCellHeight * drawn_, height_);
    for (int row = std::max(top_ - 8, 0); row < last; ++row) {
        const uint32_t* s = &surface_[size_t(row) * kWidth];
        uint8_t* d = &index_[size_t(row) * kWidth];
        for (int x = 0; x < kWidth; ++x) d[x] = s[x] == kOutlineColour ? 1 : s[x] == kBackground ? 0 : 2;
    }
}

int CSubPicture::StopDate(int64_t duration, int ntsc) {
    // For PAL, 225000 ticks is 62 frames; one is taken off, and 61 * 3600 / 1024 gives a stop date
    // of 214.
    int64_t frames = ntsc ? int64_t(double(duration) * 29.97 / 90000.0) : duration * 25 / 90000;
    if (frames > 10) --frames;
    const int64_t date = ntsc ? frames * 3003 / 1024 : frames * 3600 / 1024;
    // The date field has 16 bits: a longer cue stays up as long as it can.
    return int(std::clamp<int64_t>(date, 0, 0xFFFF));
}

bool CSubPicture::PutNibble(int v) {
    if (bytePos_ >= unit_.size()) return false;
    if (!lowNibble_) {
        unit_[bytePos_] = uint8_t((v & 0xF) << 4);
        lowNibble_ = true;
    } else {
        unit_[bytePos_++] |= uint8_t(v & 0xF);
        lowNibble_ = false;
    }
    return true;
}

bool CSubPicture::PutBits(uint32_t value, int nibbles) {
    for (int k = nibbles - 1; k >= 0; --k)
        if (!PutNibble(int(value >> (4 * k)) & 0xF)) return false;
    return true;
}

bool CSubPicture::PutRun(int n, int c) {
    // The length sits above the 2-bit colour, and shorter runs take fewer nibbles: length 10 in
    // colour 2 is 0x2A in two nibbles.
    const uint32_t v = uint32_t(n << 2) | uint32_t(c);
    if (n < 4) return PutBits(v, 1);
    if (n < 16) return PutBits(v, 2);
    if (n < 64) return PutBits(v, 3);
    return PutBits(v, 4);
}

bool CSubPicture::EncodeRow(int row) {
    const uint8_t* p = &index_[size_t(row) * kWidth];
    for (int x = 0; x < kWidth;) {
        int n = 1;
        while (x + n < kWidth && p[x + n] == p[x]) ++n;
        const int c = p[x] & 3;
        // A run of 64 or more that reaches the row end is sent as length zero with its colour, in
        // four nibbles.
        if (x + n == kWidth && n >= 64) {
            if (!PutBits(uint32_t(c), 4)) return false;  // end-of-line code
        } else {
            int left = n;
            for (; left > 255; left -= 255)
                if (!PutRun(255, c)) return false;
            if (!PutRun(left, c)) return false;
        }
        x += n;
    }
    // Each row ends on a byte boundary, padded with a zero nibble.
    if (lowNibble_ && !PutNibble(0)) return false;
    return true;
}

int CSubPicture::Encode() {
    std::fill(unit_.begin(), unit_.end(), 0);
    // Bytes 0-3 are reserved for the unit size and the control offset, which are filled in at the
    // end.
    bytePos_ = 4;
    lowNibble_ = false;
    const size_t topField = bytePos_;
    // The top field's rows are coded first, then the bottom field's; their start offsets go into
    // the 0x06 command.
    for (int row = kFirstRow; row < height_; row += 2)
        if (!EncodeRow(row)) return 0;
    const size_t bottomField = bytePos_;
    for (int row = kFirstRow + 1; row < height_; row += 2)
        if (!EncodeRow(row)) return 0;

    const size_t c1 = bytePos_;
    const size_t c2 = c1 + 24;
    const bool stop = duration_ >= 0;
    const size_t end = stop ? c2 + 6 : c2;
    // The size is made even, and the padding byte is set to 0xFF.
    size_t size = end + (end & 1);
    if (size >= unit_.size()) return 0;
    uint8_t* u = unit_.data();
    PutBE16(u, 2, uint32_t(c1));
    uint8_t* s = u + c1;
    PutBE16(s, 0, 0);
    // The start sequence links to the stop sequence, or to itself when there is none.
    PutBE16(s, 2, uint32_t(stop ? c2 : c1));
    s[4] = 0x01;  // start display
    s[5] = 0x03, s[6] = 0x30, s[7] = 0x20;  // colours: pattern entry 2, emphasis 1 entry 0
    s[8] = 0x04, s[9] = 0x0F, s[10] = 0xF0;  // contrast: opaque pattern and emphasis 1
    const int x1 = 0, x2 = kWidth - 1, y1 = kFirstRow, y2 = height_ - 1;
    s[11] = 0x05;
    // Each coordinate pair packs two 12-bit values into three bytes: x1 0 and x2 719 (0x2CF) give
    // 00 02 CF.
    s[12] = uint8_t(x1 >> 4), s[13] = uint8_t(((x1 & 0xF) << 4) | (x2 >> 8)), s[14] = uint8_t(x2);
    s[15] = uint8_t(y1 >> 4), s[16] = uint8_t(((y1 & 0xF) << 4) | (y2 >> 8)), s[17] = uint8_t(y2);
    s[18] = 0x06;
    PutBE16(s, 19, uint32_t(topField));
    PutBE16(s, 21, uint32_t(bottomField));
    s[23] = 0xFF;
    if (stop) {
        uint8_t* t = u + c2;
        PutBE16(t, 0, uint32_t(StopDate(duration_, ntsc_)));
        // The stop sequence links to itself, which ends the chain.
        PutBE16(t, 2, uint32_t(c2));
        t[4] = 0x02;  // stop display
        t[5] = 0xFF;
    }
    if (size != end) u[end] = 0xFF;
    PutBE16(u, 0, uint32_t(size));
    return int(size);
}

}  // namespace lumivale
