// Text and VobSub index readers: timing lines, cue storing and overlaps,
// refusals, text decoding and the ".sub" pack extraction.

#include <gtest/gtest.h>

#include <cstring>

#include "subtitle/sub_files.h"
#include "subtitle/subtitle_track.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

TEST(SubText, TimingLinesWithEverySeparatorAndOneDigitMilliseconds) {
    struct Case {
        const char* line;
        uint32_t start, duration;
    };
    // Times become 90 kHz ticks from whole centiseconds: 1,500 is 150 cs, times 900 gives 135000.
    // In the last case the start is 3723 s and 45 cs with the 6 ms dropped, and the end is 372400
    // cs, so the duration is 372400 - 372345 = 55 cs.
    const Case cases[] = {
        {"00:00:01,500 --> 00:00:03,000", 135000, 135000},
        {"00:00:01.500 --> 00:00:03.000", 135000, 135000},
        {"00:00:01:500 --> 00:00:03:000", 135000, 135000},
        {"0:0:1,5 --> 0:0:2,0", 90000, 90000},  // 5 ms is 0 centiseconds
        {"01:02:03,456 --> 01:02:04,000", ((3723 * 100) + 45) * 900, (400 - 345) * 900},
    };
    for (const Case& c : cases) {
        CSubText text;
        ASSERT_TRUE(text.ReadText(std::string("1\n") + c.line + "\nHello\n")) << c.line;
        ASSERT_EQ(text.Cues().size(), 1u) << c.line;
        EXPECT_EQ(text.Cues()[0].start, c.start) << c.line;
        EXPECT_EQ(text.Cues()[0].duration, c.duration) << c.line;
        // Each stored line is followed by the "||" separator.
        EXPECT_EQ(text.Cues()[0].text, "Hello||");
    }
}

TEST(SubText, LinesAreTrimmedCappedAtFourAndAFifthIsSkipped) {
    CSubText text;
    ASSERT_TRUE(text.ReadText("\xEF\xBB\xBF"
                              "1\r\n00:00:01,000 --> 00:00:02,000\r\n  one \r\n\ttwo\r\nthree\r\nfour\r\nfive\r\n\r\n"
                              "2\r\n00:00:03,000 --> 00:00:04,000\r\nnext\r\n"));
    ASSERT_EQ(text.Cues().size(), 2u);
    // Spaces and the tab around lines are trimmed and only four lines are kept, which lines
    // counts. The fifth is dropped, not merged into the next cue, whose 3 s start is 270000.
    EXPECT_EQ(text.Cues()[0].text, "one||two||three||four||");
    EXPECT_EQ(text.Cues()[0].lines, 4);
    EXPECT_EQ(text.Cues()[1].text, "next||");
    EXPECT_EQ(text.Cues()[1].start, 270000u);
}

TEST(SubText, OverlapsAreMovedOrDropped) {
    CSubText text;
    ASSERT_TRUE(text.ReadText("1\n00:00:01,000 --> 00:00:04,000\nA\n\n"
                              "2\n00:00:03,000 --> 00:00:06,000\nB\n\n"
                              "3\n00:00:05,000 --> 00:00:05,500\nC\n\n"  // inside B as moved: dropped
                              "4\n00:00:07,000 --> 00:00:08,000\nD\n\n"));
    // B overlaps A, so it is moved to start at A's end, 4 s, keeping its 6 s end. C (5 to 5.5 s)
    // then lies inside B and is dropped, leaving A, B and D.
    ASSERT_EQ(text.Cues().size(), 3u);
    EXPECT_EQ(text.Cues()[1].start, 4u * 90000);
    EXPECT_EQ(text.Cues()[1].duration, 2u * 90000);
    EXPECT_EQ(text.Cues()[2].text, "D||");

    CSubText inside;
    // AddCue takes start and duration in ticks, a line count and text; 90000 and 270000 cover 1 s
    // to 4 s.
    ASSERT_TRUE(inside.AddCue(90000, 270000, 1, "A||"));
    EXPECT_FALSE(inside.AddCue(180000, 90000, 1, "B||"));  // 2-3 s inside 1-4 s
    EXPECT_FALSE(inside.AddCue(500000, 1000, 1, ""));      // empty text
}

TEST(SubText, RefusedFilesAndEndingRules) {
    CSubText text;
    // Refused inputs: nothing at all, no timing line, a cue with no text lines, a negative hour
    // and a time beyond the accepted range.
    EXPECT_FALSE(text.ReadText(""));
    EXPECT_FALSE(text.ReadText("WEBVTT\n\nhello\n"));
    EXPECT_FALSE(text.ReadText("1\n00:00:01,000 --> 00:00:02,000\n\n"));  // no text: nothing stored
    EXPECT_FALSE(text.ReadText("1\n-1:00:01,000 --> 00:00:02,000\nneg\n"));
    EXPECT_FALSE(text.ReadText("1\n99:00:00,000 --> 99:00:01,000\npast the end mark\n"));
    std::string late;
    for (int i = 0; i < 50; ++i) late += "filler\n";
    EXPECT_FALSE(text.ReadText(late + "00:00:01,000 --> 00:00:02,000\nlate\n"));
    EXPECT_TRUE(text.ReadText(late.substr(7) + "00:00:01,000 --> 00:00:02,000\nline 50\n"));

    // A cue that does not end after its start ends the whole file.
    ASSERT_TRUE(text.ReadText("00:00:01,000 --> 00:00:02,000\nA\n\n00:00:05,000 --> 00:00:05,000\nB\n\n"
                              "00:00:07,000 --> 00:00:08,000\nC\n"));
    // A is stored, but B has equal start and end, so reading stops there and C is never stored,
    // yet the call succeeds.
    EXPECT_EQ(text.Cues().size(), 1u);
}

TEST(SubText, LongTextIsCutOnACharacterBoundary) {
    std::string line;
    for (int i = 0; i < 300; ++i) line += "\xC3\xA9";  // é, two bytes each
    CSubText text;
    // Lines are at most 255 bytes; four of them pass the 1023-byte cut.
    const std::string four = line.substr(0, 254) + "\n" + line.substr(0, 254) + "\n" + line.substr(0, 254) +
                             "\n" + line.substr(0, 254) + "\n";
    ASSERT_TRUE(text.ReadText("00:00:01,000 --> 00:00:02,000\n" + four));
    const std::string& t = text.Cues()[0].text;
    // After the cut the text must be no more than 1023 bytes, decode with no invalid sequence, end
    // on a byte that is not a continuation byte, and still end in a separator '|'.
    EXPECT_LE(t.size(), 1023u);
    EXPECT_EQ(DecodeCueText(t).find(U'\uFFFD'), std::u32string::npos);
    EXPECT_NE((uint8_t(t.back()) & 0xC0), 0x80u);
    EXPECT_EQ(DecodeCueText(t).back(), U'|');
}

TEST(SubText, Utf16WithAByteOrderMarkIsRead) {
    const std::u16string source = u"1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\u00E9 \U0001F600\r\n";
    for (bool little : {true, false}) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        // Each UTF-16 unit, both halves of the emoji's surrogate pair included, is split into its
        // low and high byte in the order that matches the byte order mark.
        for (char16_t c : source) {
            const char lo = char(c & 0xFF), hi = char(c >> 8);
            bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        CSubText text;
        ASSERT_TRUE(text.ReadText(bytes)) << little;
        EXPECT_EQ(DecodeCueText(text.Cues()[0].text), U"Caf\u00E9 \U0001F600||") << little;
    }
}

TEST(SubText, DecodesUtf8AndFallsBackToWindows1252) {
    EXPECT_EQ(DecodeCueText("caf\xC3\xA9 \xE2\x82\xAC"), U"café €");
    // Text that is not valid UTF-8 is read byte by byte as Windows-1252, so the truncated,
    // overlong and surrogate forms below each give one character per byte.
    EXPECT_EQ(DecodeCueText("caf\xE9 \x80"), U"café €");
    EXPECT_EQ(DecodeCueText("\xC3"), U"Ã");               // truncated sequence
    EXPECT_EQ(DecodeCueText("\xC0\xAF"), U"À¯");          // overlong form
    EXPECT_EQ(DecodeCueText("\xED\xA0\x80"), U"í\u00A0€");  // surrogate
}

// A VobSub index with a palette, two streams and comment lines.
const char* kIndex =
    "# VobSub index file, v7\n"
    "size: 720x576\n"
    "palette: 000000, ffffff, 808080, ff0000, 00ff00, 0000ff, 111111, 222222, 333333, 444444, 555555, "
    "666666, 777777, 888888, 999999, aaaaaa\n"
    "\n"
    "id: en, index: 0\n"
    "# comment\n"
    "timestamp: 00:00:01:500, filepos: 000000000\n"
    "timestamp: 00:00:03:000, filepos: 000001000\n"
    "\n"
    "id: de, index: 1\n"
    "timestamp: 00:00:05:000, filepos: 000002000\n";

TEST(SubSUB, IndexTakesThePaletteAndOnlyTheFirstStream) {
    CSubSUB sub;
    // Only the first "id:" stream is read, so the 5 s cue of the second stream is not counted.
    ASSERT_TRUE(sub.ReadIndex(kIndex));
    ASSERT_EQ(sub.CueCount(), 2u);
    // The index time has a colon before the milliseconds, so 1.5 s is 135000 ticks, and filepos is
    // read as hex, so 000001000 is 0x1000.
    EXPECT_EQ(sub.Start(0), 135000u);
    EXPECT_EQ(sub.FilePos(1), 0x1000u);
    ASSERT_TRUE(sub.HasPalette());
    EXPECT_EQ(sub.Palette()[3], 0xFF0000u);
    // PaletteYCrCb returns the sixteen entries converted from the RGB values above; three are
    // checked.
    const auto yuv = sub.PaletteYCrCb();
    EXPECT_EQ(yuv[0], 0x108080u);  // black
    EXPECT_EQ(yuv[1], 0xEB8080u);  // white
    EXPECT_EQ(yuv[3], 0x52F05Au);  // red
    // A palette alone is not enough: an index without any stream is refused.
    EXPECT_FALSE(sub.ReadIndex("palette: 000000\nno stream here\n"));
}

// One 2048-byte pack carrying part of a subpicture unit.
std::vector<uint8_t> Pack(int headerLength, const std::vector<uint8_t>& payload) {
    // Bytes not set below stay 0xFF, so each pack is padded to its full 2048 bytes.
    std::vector<uint8_t> pack(2048, 0xFF);
    const uint8_t start[] = {0x00, 0x00, 0x01, 0xBA};
    std::memcpy(pack.data(), start, 4);
    pack[14] = 0, pack[15] = 0, pack[16] = 1, pack[17] = 0xBD;
    // The 16-bit length counts every byte after the length field: three header bytes, headerLength
    // bytes of header data, the byte set to 0x20 and the payload.
    const int length = int(payload.size()) + 4 + headerLength;
    pack[18] = uint8_t(length >> 8), pack[19] = uint8_t(length);
    // Byte 21 flags header data only when headerLength is nonzero, and byte 22 gives its size, so
    // the payload starts at 24 + headerLength.
    pack[20] = 0x81, pack[21] = headerLength ? 0x80 : 0, pack[22] = uint8_t(headerLength);
    pack[23 + headerLength] = 0x20;
    std::memcpy(pack.data() + 24 + headerLength, payload.data(), payload.size());
    return pack;
}

TEST(SubSUB, UnitsAreCollectedAcrossPacksUntilTheNextUnit) {
    test::TempDir dir;
    std::vector<uint8_t> first(2000), second(700), third(300);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i * 7);
    for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(i * 3 + 1);
    for (size_t i = 0; i < third.size(); ++i) third[i] = uint8_t(i + 9);
    std::vector<uint8_t> file;
    // The three packs sit at file offsets 0, 0x800 and 0x1000.
    for (const auto& p : {Pack(5, first), Pack(0, second), Pack(5, third)}) file.insert(file.end(), p.begin(), p.end());
    // A damaged pack claiming more than it holds.
    auto bad = Pack(8, third);
    // The fourth pack, at 0x1800, claims 0xFFFF bytes though only the rest of its 2048 are there.
    bad[18] = 0xFF, bad[19] = 0xFF;
    file.insert(file.end(), bad.begin(), bad.end());
    test::WriteFileBytes(dir / "film.SUB", file);
    test::WriteFileText(dir / "film.idx",
                        "palette: 000000, ffffff, 808080, ff0000, 00ff00, 0000ff, 111111, 222222, 333333, "
                        "444444, 555555, 666666, 777777, 888888, 999999, aaaaaa\nid: en, index: 0\n"
                        "timestamp: 00:00:01:000, filepos: 000000000\n"
                        "timestamp: 00:00:02:000, filepos: 000001000\n"
                        "timestamp: 00:00:03:000, filepos: 000001800\n"
                        "timestamp: 00:00:04:000, filepos: 000100000\n");
    CSubTitleTrack track;
    // Open's third argument, 1000, is added to every time, and success returns 1.
    ASSERT_EQ(track.Open(dir / "film.SUB", 0, 1000), 1);
    EXPECT_EQ(track.GetKind(), CSubTitleTrack::kBitmap);
    EXPECT_EQ(track.NextUnitTime(), 90000u + 1000);
    std::vector<uint8_t> out(64000);
    std::vector<uint8_t> expect = first;
    expect.insert(expect.end(), second.begin(), second.end());
    // Unit one starts at offset 0 and runs until the next unit's position 0x1000, so it joins the
    // packs at 0 and 0x800: 2000 + 700 payload bytes without their headers.
    ASSERT_EQ(track.GetNextUnit(out.data(), int(out.size())), int(expect.size()));
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out.begin()));
    EXPECT_EQ(track.NextCueTime(), 180000u + 1000);
    // Unit two is the pack at 0x1000 alone, ending where unit three begins at 0x1800.
    ASSERT_EQ(track.GetNextUnit(out.data(), int(out.size())), int(third.size()));
    EXPECT_TRUE(std::equal(third.begin(), third.end(), out.begin()));
    // With headerLength 8 the payload starts at byte 32, so the oversized claim is cut to the 2016
    // bytes left in the pack.
    EXPECT_EQ(track.GetNextUnit(out.data(), int(out.size())), 2048 - 32);  // clipped to its pack
    EXPECT_EQ(track.GetNextUnit(out.data(), int(out.size())), 0);         // past the end of the file
    EXPECT_EQ(track.NextUnitTime(), kEndOfStream + 1000);
    uint32_t palette[16];
    // GetPalette returns 1 and the converted palette, whose entry 1 matches the white value seen
    // from ReadIndex.
    ASSERT_EQ(track.GetPalette(palette), 1);
    EXPECT_EQ(palette[1], 0xEB8080u);

    // Without its index the .SUB cannot be opened: Open returns 0, the track reports end of stream
    // at once, and the problem names the .SUB file.
    CSubTitleTrack missing;
    std::remove((dir / "film.idx").c_str());
    EXPECT_EQ(missing.Open(dir / "film.SUB", 0, 0), 0);
    EXPECT_EQ(missing.NextUnitTime(), kEndOfStream);
    EXPECT_EQ(missing.Problem(), CSubTitleTrack::EProblem::kUnreadable);
    EXPECT_NE(missing.ProblemFile().find("film.SUB"), std::string::npos) << missing.ProblemFile();
}

// The order shown below is ".srt" over ".srt.txt" over a ".sub" with its ".idx", and an empty
// string when none qualifies.
TEST(SubTitleTrack, FindsTheSubtitleFileBesideAVideo) {
    test::TempDir dir;
    test::WriteFileText(dir / "a.mp4", "");
    EXPECT_EQ(FindSubtitleBeside(dir / "a.mp4"), "");
    test::WriteFileText(dir / "a.sub", "");
    EXPECT_EQ(FindSubtitleBeside(dir / "a.mp4"), "");  // a ".sub" needs its ".idx"
    test::WriteFileText(dir / "a.idx", "");
    EXPECT_EQ(FindSubtitleBeside(dir / "a.mp4"), dir / "a.sub");
    test::WriteFileText(dir / "a.srt.txt", "");
    EXPECT_EQ(FindSubtitleBeside(dir / "a.mp4"), dir / "a.srt.txt");
    test::WriteFileText(dir / "a.srt", "");
    EXPECT_EQ(FindSubtitleBeside(dir / "a.mp4"), dir / "a.srt");
}

TEST(SubTitleTrack, PicksTheReaderByExtension) {
    EXPECT_TRUE(IsBitmapSubtitlePath("/a/b/film.sub"));
    EXPECT_TRUE(IsBitmapSubtitlePath("FILM.SUB"));
    // Only the file's own extension counts, in either case, so ".sub" inside a folder name does
    // not.
    EXPECT_FALSE(IsBitmapSubtitlePath("/media/my.subtitles/film.srt"));
    EXPECT_FALSE(IsBitmapSubtitlePath("film.srt"));
}

}  // namespace
}  // namespace lumivale
