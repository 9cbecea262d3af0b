#pragma once
// CSubPicture draws one text cue onto a 720 x 576 surface (yellow text with
// a black outline), reduces it to a 2-bit index picture and codes it as a
// DVD subpicture unit with its start and stop control sequences.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

class CTextRenderer;

class CSubPicture {
public:
    static constexpr int kWidth = 720;
    static constexpr int kSurfaceHeight = 576;
    static constexpr int kUnitCapacity = 53220;
    static constexpr int kFirstRow = 317;  // top of the display area
    static constexpr int kCellHeight = 32;
    static constexpr uint32_t kTextColour = 0xFCFC5F;     // 0xRRGGBB
    static constexpr uint32_t kOutlineColour = 0x000000;  // index 1
    static constexpr uint32_t kBackground = 0xFFFFFF;     // index 0

    // duration in ticks; negative writes no stop command.
    CSubPicture(int ntsc, int64_t duration, const CTextRenderer* font);
    virtual ~CSubPicture() = default;

    // Clears the surface and places a block of lines so that it ends at row 453.
    void BeginText(int lines);
    // Draws line i of the block, centred; text is UTF-8 (Windows-1252 where not).
    void DrawLine(int i, const std::string& text);
    // Draws every "||"-terminated piece of a cue's text, at most 4 lines.
    void DrawCue(const std::string& text, int lines);
    // Surface colours to indices: black 1, white 0, anything else 2.
    void Index();
    // Codes the index picture; the unit's size, 0 when it does not fit.
    int Encode();

    int Height() const { return height_; }
    int Top() const { return top_; }
    const std::vector<uint8_t>& Unit() const { return unit_; }
    std::vector<uint8_t>& IndexPicture() { return index_; }
    std::vector<uint32_t>& Surface() { return surface_; }
    // Stop date (units of 1024 ticks) for a duration.
    static int StopDate(int64_t duration, int ntsc);

private:
    bool PutNibble(int v);
    bool PutBits(uint32_t value, int nibbles);
    bool PutRun(int length, int colour);
    bool EncodeRow(int row);

    int ntsc_;
    int height_;
    int64_t duration_;
    const CTextRenderer* font_;
    std::vector<uint32_t> surface_;
    std::vector<uint8_t> index_;
    std::vector<uint8_t> unit_;
    int lines_ = 0;
    int drawn_ = 0;
    int top_ = 0;
    size_t bytePos_ = 0;
    bool lowNibble_ = false;
};

}  // namespace lumivale
