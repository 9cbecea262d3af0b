// Text cues to subpicture units: layout, index picture, run-length coding
// (decoded back here by an independent reader) and the control sequences.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/byte_io.h"
#include "platform/text_renderer.h"
#include "subtitle/sub_files.h"
#include "subtitle/sub_picture.h"
#include "subtitle/subtitle_track.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

// Fields stay -1 or false until the matching control command is seen, so a missing command shows
// as a failed comparison.
struct Decoded {
    int x1 = -1, x2 = -1, y1 = -1, y2 = -1;
    int top = -1, bottom = -1;
    bool started = false, stopped = false;
    int stopDate = -1;
    std::vector<uint8_t> pixels;  // rows y1..y2, 720 wide
};

// Reads a subpicture unit the way a player does.
Decoded DecodeUnit(const std::vector<uint8_t>& u, int size) {
    Decoded d;
    // The first 16-bit word is the unit size, and the second is the offset of the first control
    // sequence.
    EXPECT_EQ(int(GetBE16(u.data(), 0)), size);
    size_t seq = GetBE16(u.data(), 2);
    // Each sequence is a date, the offset of the next sequence and commands up to 0xFF. The chain
    // ends when a sequence points at itself, and at most four sequences are read.
    for (int guard = 0; guard < 4 && seq + 4 <= size_t(size); ++guard) {
        const int date = GetBE16(u.data(), seq);
        const size_t next = GetBE16(u.data(), seq + 2);
        for (size_t p = seq + 4; p < size_t(size) && u[p] != 0xFF;) {
            switch (u[p]) {
            case 0x01: d.started = true, p += 1; break;
            // The stop command records the date of the sequence that holds it.
            case 0x02: d.stopped = true, d.stopDate = date, p += 1; break;
            case 0x03:
                EXPECT_EQ(u[p + 1], 0x30);
                EXPECT_EQ(u[p + 2], 0x20);
                p += 3;
                break;
            case 0x04:
                EXPECT_EQ(u[p + 1], 0x0F);
                EXPECT_EQ(u[p + 2], 0xF0);
                p += 3;
                break;
            case 0x05:
                // Four 12-bit coordinates are packed into six bytes: x1 and x2, then y1 and y2.
                d.x1 = (u[p + 1] << 4) | (u[p + 2] >> 4), d.x2 = ((u[p + 2] & 15) << 8) | u[p + 3];
                d.y1 = (u[p + 4] << 4) | (u[p + 5] >> 4), d.y2 = ((u[p + 5] & 15) << 8) | u[p + 6];
                p += 7;
                break;
            // Two 16-bit byte offsets give the pixel data of the top and bottom fields.
            case 0x06: d.top = GetBE16(u.data(), p + 1), d.bottom = GetBE16(u.data(), p + 3), p += 5; break;
            default: ADD_FAILURE() << "command " << int(u[p]); return d;
            }
        }
        if (next == seq) break;
        seq = next;
    }
    const int rows = d.y2 - d.y1 + 1;
    // Pixels never written keep 0xEE, which matches no colour index, so gaps fail the comparison.
    d.pixels.assign(size_t(rows) * 720, 0xEE);
    // Field 0 holds the area's rows 0, 2, 4 and so on, and field 1 the odd rows. Each field is
    // read from its own offset as a stream of nibbles, high nibble first.
    for (int field = 0; field < 2; ++field) {
        size_t nib = size_t(field ? d.bottom : d.top) * 2;
        auto get = [&]() { const int v = (u[nib / 2] >> ((nib & 1) ? 0 : 4)) & 15; ++nib; return v; };
        for (int row = field; row < rows; row += 2) {
            for (int x = 0; x < 720;) {
                // A code grows by one nibble while its value is under 4, 0x10 and 0x40, so it
                // takes one to four nibbles. v & 3 is the colour and v >> 2 the run length, so 0x6
                // is one pixel of colour 2.
                int v = get();
                if (v < 4) {
                    v = (v << 4) | get();
                    if (v < 0x10) {
                        v = (v << 4) | get();
                        if (v < 0x40) v = (v << 4) | get();
                    }
                }
                int n = v >> 2;
                // Run length 0 fills the row to its end.
                if (n == 0) n = 720 - x;
                EXPECT_LE(x + n, 720) << "row " << row;
                for (int k = 0; k < n && x < 720; ++k) d.pixels[size_t(row) * 720 + size_t(x++)] = uint8_t(v & 3);
            }
            // Each row's data ends on a byte boundary, so a half-used byte is skipped.
            if (nib & 1) ++nib;
        }
    }
    return d;
}

TEST(SubPicture, StopDates) {
    struct Case {
        int64_t duration;
        int ntsc, date;
    };
    const Case cases[] = {
        {270000, 1, 258},               // 3 s NTSC: (89 - 1) * 3003 / 1024
        {10 * 3600, 0, 10 * 3600 / 1024},  // 10 frames stay 10
        {11 * 3600, 0, 10 * 3600 / 1024},  // 11 frames give 10
        {90000 * 3600LL, 0, 0xFFFF},     // an hour: the 16-bit field's longest
    };
    for (const Case& c : cases) EXPECT_EQ(CSubPicture::StopDate(c.duration, c.ntsc), c.date) << c.duration;
}

TEST(SubPicture, RunLengthCodingDecodesBackToTheIndexPicture) {
    // The first argument sets the picture height: 0 gives rows up to 575 and 1 gives rows up to
    // 479, as y2 shows here and below.
    CSubPicture picture(0, 90000, nullptr);
    picture.BeginText(1);
    auto& index = picture.IndexPicture();
    // Row 320: 300 pixels of text, then outline; row 321: short runs of every length class.
    for (int x = 0; x < 300; ++x) index[320 * 720 + x] = 2;
    for (int x = 300; x < 720; ++x) index[320 * 720 + x] = 1;
    int x = 0;
    // The run lengths sit at each code-length boundary: up to 3 fits one nibble, 15 two, 63 three,
    // 255 four, and 256 needs more than one code. Colours cycle with n % 3 + 1.
    for (int n : {1, 3, 4, 15, 16, 63, 64, 255, 256}) {
        for (int k = 0; k < n; ++k) index[321 * 720 + x + k] = uint8_t(n % 3 + 1);
        x += n;
    }
    // A single pixel on every row down to 575 makes the area reach the last row.
    for (int row = 400; row < 576; ++row) index[row * 720 + (row * 7) % 720] = 2;
    const int size = picture.Encode();
    ASSERT_GT(size, 0);
    EXPECT_EQ(size % 2, 0);
    const Decoded d = DecodeUnit(picture.Unit(), size);
    EXPECT_TRUE(d.started);
    EXPECT_TRUE(d.stopped);
    EXPECT_EQ(d.stopDate, CSubPicture::StopDate(90000, 0));
    EXPECT_EQ(d.x1, 0);
    EXPECT_EQ(d.x2, 719);
    // The area starts at row 317, three rows above the first drawn row, and the loop below also
    // checks rows 317 to 319 against the index picture.
    EXPECT_EQ(d.y1, 317);
    EXPECT_EQ(d.y2, 575);
    EXPECT_EQ(d.top, 4);
    for (int row = 317; row < 576; ++row)
        for (int col = 0; col < 720; ++col)
            ASSERT_EQ(d.pixels[size_t(row - 317) * 720 + col], index[row * 720 + col]) << row << "," << col;
    // Empty rows 317 and 319 are one end-of-line code each; row 321 follows
    // with its 1- and 3-pixel runs in one nibble each.
    const std::vector<uint8_t> start(picture.Unit().begin() + 4, picture.Unit().begin() + 9);
    // A run-length-zero code is four zero nibbles, so each empty row takes two bytes.
    EXPECT_EQ(start, (std::vector<uint8_t>{0, 0, 0, 0, 0x6D}));
}

TEST(SubPicture, NoStopCommandForANegativeDurationAndOverflowFails) {
    // A negative duration leaves out the stop command, and first argument 1 gives a 480-row
    // picture.
    CSubPicture open(1, -1, nullptr);
    open.BeginText(2);
    const int size = open.Encode();
    ASSERT_GT(size, 0);
    const Decoded d = DecodeUnit(open.Unit(), size);
    EXPECT_FALSE(d.stopped);
    EXPECT_EQ(d.y2, 479);

    CSubPicture noisy(0, 90000, nullptr);
    // Colours 0, 1 and 2 cycling on every pixel give only one-pixel runs, too many to fit in a
    // unit, so Encode returns 0.
    for (size_t i = 0; i < noisy.IndexPicture().size(); ++i) noisy.IndexPicture()[i] = uint8_t(i % 3);
    EXPECT_EQ(noisy.Encode(), 0);
}

TEST(SubPicture, TextIsDrawnCentredWithAnOutlineInTheLowerRows) {
    CTextRenderer font;
    ASSERT_TRUE(font.Open("Arial", 32)) << "fonts-liberation missing?";
    CSubPicture picture(1, 270000, &font);
    picture.DrawCue("Hello||", 1);
    // With one line and first argument 1 the text band starts at row 421, and drawn pixels must
    // fall within rows 413 to 452.
    EXPECT_EQ(picture.Top(), 421);
    picture.Index();
    auto& index = picture.IndexPicture();
    int minX = 720, maxX = -1, minY = 576, maxY = -1, text = 0, outline = 0;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x) {
            const int v = index[y * 720 + x];
            if (!v) continue;
            (v == 2 ? text : outline)++;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    EXPECT_GT(text, 100);
    EXPECT_GT(outline, text / 2);
    EXPECT_GE(minY, 413);
    EXPECT_LT(maxY, 453);
    // The horizontal middle of the drawn pixels must lie within 6 pixels of column 360, the
    // picture's centre.
    EXPECT_NEAR((minX + maxX) / 2.0, 360, 6);
    // Each text pixel's left neighbour (drawn at dx -1) is outline or text.
    for (int y = minY; y <= maxY; ++y) {
        for (int x = 1; x < 720; ++x) {
            if (index[y * 720 + x] == 2) {
                ASSERT_NE(index[y * 720 + x - 1], 0);
            }
        }
    }

    // Wider than the picture: starts at the left edge, clipped at the right.
    CSubPicture wide(1, 270000, &font);
    wide.DrawCue(std::string(80, 'W') + "||", 1);
    wide.Index();
    int left = 720;
    for (int y = 413; y < 453; ++y)
        for (int x = 0; x < 720; ++x) {
            if (wide.IndexPicture()[y * 720 + x] == 2) left = std::min(left, x);
        }
    EXPECT_LT(left, 4);
}

// The text-coloured pixels of a one-line cue.
std::vector<uint8_t> DrawnLine(const CTextRenderer& font, const std::string& line) {
    CSubPicture picture(1, 90000, &font);
    picture.DrawCue(line + "||", 1);
    picture.Index();
    return picture.IndexPicture();
}

int TextPixels(const std::vector<uint8_t>& index) { return int(std::count(index.begin(), index.end(), 2)); }

TEST(SubPicture, FormattingTagsAreNotDrawn) {
    struct Case {
        const char* line;
        const char* stripped;
    } cases[] = {
        {"<i>Hello</i> there", "Hello there"},
        {"<B>Hello</b> there", "Hello there"},
        {"<font color=\"#ffff00\" face=\"Arial\">Hello</font> there", "Hello there"},
        {"{\\an8}Hello there", "Hello there"},
        {"{\\i1}Hello{\\i0} <u>there</u>", "Hello there"},
        // Text that only looks like a tag stays.
        {"a < b and c > d", "a < b and c > d"},
        {"I <3 you {really}", "I <3 you {really}"},
        {"<it>", "<it>"},
    };
    CTextRenderer font;
    ASSERT_TRUE(font.Open("Arial", 32));
    for (const Case& c : cases) {
        // Tags must be removed both by StripCueTags and when drawing, so the tagged line must give
        // exactly the same picture as the stripped one.
        EXPECT_EQ(StripCueTags(c.line), c.stripped) << c.line;
        const auto drawn = DrawnLine(font, c.line);
        EXPECT_GT(TextPixels(drawn), 100) << c.line;
        EXPECT_TRUE(drawn == DrawnLine(font, c.stripped)) << c.line;
    }
}

TEST(SubPicture, CharactersTheFaceLacksComeFromAFontThatHasThem) {
    // The test is skipped when fontconfig lists no font holding U+4F60.
    if (test::Run("fc-list :charset=4f60").output.empty()) GTEST_SKIP() << "no font with Chinese characters";
    CTextRenderer font;
    ASSERT_TRUE(font.Open("Arial", 32));
    const std::u32string chinese = U"\u4f60\u597d";  // "hello"
    // The two characters must measure wider than 32, the font size.
    EXPECT_GT(font.Width(chinese), 32);
    const int pixels = TextPixels(DrawnLine(font, "\xe4\xbd\xa0\xe5\xa5\xbd"));
    EXPECT_GT(pixels, 100);
    // Mixed with Latin text, both are drawn.
    EXPECT_GT(TextPixels(DrawnLine(font, "Hi \xe4\xbd\xa0\xe5\xa5\xbd")), pixels + 50);
}

TEST(SubPicture, OnlyFourLinesAreDrawn) {
    CTextRenderer font;
    ASSERT_TRUE(font.Open("Arial", 32));
    CSubPicture picture(0, 90000, &font);
    // Five lines are passed, yet Top is 325, which is 421 - 3 * 32, so room is made for four
    // 32-row lines and no text lies below row 452.
    picture.DrawCue("I||I||I||I||I||", 5);
    picture.Index();
    EXPECT_EQ(picture.Top(), 325);
    int textRows = 0;
    for (int y = 0; y < 576; ++y) {
        for (int x = 0; x < 720; ++x) {
            if (picture.IndexPicture()[y * 720 + x] == 2) {
                ++textRows;
                EXPECT_LT(y, 453);
                break;
            }
        }
    }
    EXPECT_GT(textRows, 40);
}

}  // namespace
}  // namespace lumivale

namespace lumivale {
namespace {

TEST(SubTitleTrack, TextCuesComeOutAsUnitsAtTheirTimes) {
    test::TempDir dir;
    test::WriteFileText(dir / "film.srt",
                        "1\n00:00:01,000 --> 00:00:04,000\nFirst\n\n2\n00:00:05,000 --> 00:00:06,000\n"
                        "caf\xE9 in Windows-1252\nsecond line\n");
    CSubTitleTrack track;
    // The stop date is checked against StopDate with ntsc 1, matching Open's second argument, and
    // 500 is added to every unit time.
    ASSERT_EQ(track.Open(dir / "film.srt", 1, 500), 1) << int(track.Problem());
    EXPECT_EQ(track.GetKind(), CSubTitleTrack::kText);
    std::vector<uint8_t> out(64000);
    EXPECT_EQ(track.NextUnitTime(), 90000u + 500);
    int size = track.GetNextUnit(out.data(), int(out.size()));
    ASSERT_GT(size, 0);
    Decoded d = DecodeUnit(out, size);
    // The first cue lasts 3 s, which is 270000 ticks.
    EXPECT_EQ(d.stopDate, CSubPicture::StopDate(270000, 1));
    EXPECT_EQ(d.y2, 479);
    // The second cue starts at 5 s, 450000 ticks, plus the 500.
    EXPECT_EQ(track.NextCueTime(), 450000u + 500);
    size = track.GetNextUnit(out.data(), int(out.size()));
    ASSERT_GT(size, 0);
    d = DecodeUnit(out, size);
    // Two lines: text in both line bands (rows 389..420 and 421..452).
    bool first = false, second = false;
    // Decoded rows start at the area's top, row 317, hence the offset.
    for (int row = 389; row < 453; ++row)
        for (int x = 0; x < 720; ++x)
            if (d.pixels[size_t(row - 317) * 720 + size_t(x)] == 2) (row < 421 ? first : second) = true;
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    // After the last cue the time is end of stream, still plus the 500, and no more units come.
    EXPECT_EQ(track.NextUnitTime(), kEndOfStream + 500);
    EXPECT_EQ(track.GetNextUnit(out.data(), int(out.size())), 0);

    test::WriteFileText(dir / "empty.srt", "no cues here\n");
    // Reopening with a file that has no cue fails, and the track then reports end of stream with
    // the new offset of 0.
    EXPECT_EQ(track.Open(dir / "empty.srt", 0, 0), 0);
    EXPECT_EQ(track.Problem(), CSubTitleTrack::EProblem::kUnreadable);
    EXPECT_NE(track.ProblemFile().find("empty.srt"), std::string::npos);
    EXPECT_EQ(track.NextUnitTime(), kEndOfStream);
}

}  // namespace
}  // namespace lumivale
