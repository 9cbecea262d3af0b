// Probing a source from its bytes: MPEG headers, AVI DV stream headers and
// DVD navigation file names.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "media/video_source_tester.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::TempDir;

// A sequence header with the given frame_rate_code, a sequence extension and
// a picture coding extension.
std::vector<uint8_t> MpegHeaders(int rateCode, int progressiveSeq, int structure, int tff, int chroma420) {
    // rateCode is ORed into the low four bits of the eighth byte, so only 0 to 15 fit; larger
    // values would spill into the neighbouring bits.
    std::vector<uint8_t> b = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, static_cast<uint8_t>(0x20 | rateCode),
                              0xFF, 0xFF, 0xE0, 0x00};
    std::vector<uint8_t> seqExt = {0x00, 0x00, 0x01, 0xB5, 0x14, static_cast<uint8_t>(0x82 | (progressiveSeq << 3)),
                                   0x00, 0x01, 0x00, 0x00};
    // structure takes the low bits of the seventh byte, tff the top bit of the eighth and
    // chroma420 its bit 0; tff and chroma420 must be 0 or 1.
    std::vector<uint8_t> picExt = {0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, static_cast<uint8_t>(0xF0 | structure),
                                   static_cast<uint8_t>((tff << 7) | 0x02 | chroma420), 0x80, 0x00};
    b.insert(b.end(), seqExt.begin(), seqExt.end());
    b.insert(b.end(), picExt.begin(), picExt.end());
    return b;
}

TEST(VideoSourceTester, MpegHeaders) {
    struct Case {
        int rateCode, progressiveSeq, structure, tff, chroma420;
        double rate;
        // rate is the expected frameRate, where 0.0 means no rate is known.
        int interlaced, topFieldFirst;
    } cases[] = {
        {3, 0, 3, 1, 0, 25.0, 1, 1},                  // PAL interlaced frame pictures, top first
        {4, 0, 3, 0, 0, 30000.0 / 1001.0, 1, 0},      // NTSC, bottom first
        {1, 1, 3, 0, 1, 0.0, 0, 0},                   // 23.976 leaves the rate unknown; progressive
        {4, 0, 2, 0, 0, 30000.0 / 1001.0, 1, 0},      // field pictures, bottom field coded first
    };
    for (const Case& c : cases) {
        // A fresh tester for each case, so nothing read for one case carries into the next.
        CVideoSourceTester t;
        auto bytes = MpegHeaders(c.rateCode, c.progressiveSeq, c.structure, c.tff, c.chroma420);
        t.ScanMpeg(bytes.data(), bytes.size());
        // The trace label joins the rate code and structure, so the second case shows as 403.
        SCOPED_TRACE(c.rateCode * 100 + c.structure);
        EXPECT_DOUBLE_EQ(t.frameRate, c.rate);
        EXPECT_EQ(t.interlaced, c.interlaced);
        EXPECT_EQ(t.topFieldFirst, c.topFieldFirst);
        EXPECT_EQ(t.progressiveSequence, c.progressiveSeq);
    }
}

// The first headers carry rate code 4 and the second code 3; 25.0 is what code 3 gives alone, so
// the later header overrides the earlier one.
TEST(VideoSourceTester, LastSequenceHeaderDecidesTheRate) {
    auto bytes = MpegHeaders(4, 0, 3, 1, 0);
    auto second = MpegHeaders(3, 0, 3, 1, 0);
    bytes.insert(bytes.end(), second.begin(), second.end());
    CVideoSourceTester t;
    t.ScanMpeg(bytes.data(), bytes.size());
    EXPECT_DOUBLE_EQ(t.frameRate, 25.0);
}

// 256 zero bytes with only the four tags and the stream handler code placed; every size field is
// left zero.
std::vector<uint8_t> AviHead(const char* handler) {
    std::vector<uint8_t> b(256, 0);
    std::memcpy(b.data(), "RIFF", 4);
    std::memcpy(b.data() + 8, "AVI LIST", 8);
    std::memcpy(b.data() + 100, "strh", 4);
    std::memcpy(b.data() + 108, "vids", 4);
    std::memcpy(b.data() + 112, handler, 4);
    return b;
}

TEST(VideoSourceTester, DvAviIsInterlacedBottomFieldFirst) {
    TempDir dir;
    struct Case {
        const char* handler;
        // The three DV handler codes give interlaced, bottom field first; the other codes give
        // progressive with topFieldFirst 1.
        int interlaced, topFieldFirst;
    } cases[] = {{"dvsd", 1, 0}, {"DV25", 1, 0}, {"dvc ", 1, 0}, {"XVID", 0, 1}, {"MJPG", 0, 1}};
    for (const Case& c : cases) {
        // Each case overwrites the same file before probing it.
        test::WriteFileBytes(dir / "clip.avi", AviHead(c.handler));
        CVideoSourceTester t;
        t.Probe(dir / "clip.avi");
        EXPECT_EQ(t.interlaced, c.interlaced) << c.handler;
        EXPECT_EQ(t.topFieldFirst, c.topFieldFirst) << c.handler;
    }
    // The codes count only inside a RIFF file.
    auto notRiff = AviHead("dvsd");
    std::memcpy(notRiff.data(), "JUNK", 4);
    // The same bytes with "dvsd" at the handler place are not taken as a DV stream header once the
    // RIFF tag is gone.
    EXPECT_FALSE(CVideoSourceTester::HasDvStreamHeader(notRiff.data(), notRiff.size()));
}

// An empty file extended with truncate, so the test disk holds no real data; the ASSERT returns
// from this helper only.
void MakeSparse(const std::string& path, int64_t size) {
    test::WriteFileBytes(path, {});
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// A VTS IFO whose video attributes say PAL (or NTSC).
void MakeIfo(const std::string& path, bool pal) {
    // Only the byte at 512 differs between PAL and NTSC; the rest is zero past the tag.
    std::vector<uint8_t> ifo(2048, 0);
    std::memcpy(ifo.data(), "DVDVIDEO-VTS", 12);
    ifo[512] = pal ? 0x10 : 0x00;
    test::WriteFileBytes(path, ifo);
}

// Title set 02 holds 3 GB in three parts against 1 GB for set 01, so set 02 is the largest, and
// its first part is the file to read.
TEST(VideoSourceTester, DvdNamesResolveToTheTitleToRead) {
    TempDir dir;
    const int64_t GB = 1000000000;
    MakeIfo(dir / "VIDEO_TS.IFO", false);
    MakeIfo(dir / "VTS_01_0.IFO", false);
    MakeSparse(dir / "VTS_01_1.VOB", GB);
    MakeIfo(dir / "VTS_02_0.IFO", true);
    MakeSparse(dir / "VTS_02_1.VOB", GB);
    MakeSparse(dir / "VTS_02_2.VOB", GB);
    MakeSparse(dir / "VTS_02_3.VOB", GB);

    EXPECT_EQ(PickLargestTitleSet(dir.Path()), dir / "VTS_02_1.VOB");

    CVideoSourceTester t;
    // Probing the disc's main IFO points the tester at the largest title set's first VOB and takes
    // the rate from that set's own IFO.
    t.Probe(dir / "VIDEO_TS.IFO");
    EXPECT_EQ(t.path, dir / "VTS_02_1.VOB");
    EXPECT_DOUBLE_EQ(t.frameRate, 25.0);  // from VTS_02_0.IFO

    // An IFO names its title set; the title starts in part 1.
    t.Probe(dir / "VTS_01_0.BUP");
    // No .BUP file is written here: the name alone picks title set 01.
    EXPECT_EQ(t.path, dir / "VTS_01_1.VOB");
    // NTSC because VTS_01_0.IFO was written with a zero byte at 512.
    EXPECT_DOUBLE_EQ(t.frameRate, 30000.0 / 1001.0);

    // A short name is no DVD material: nothing is rewritten.
    MakeSparse(dir / "A.VOB", 4096);
    // The zero-filled file gives no known rate.
    t.Probe(dir / "A.VOB");
    EXPECT_EQ(t.path, dir / "A.VOB");
    EXPECT_DOUBLE_EQ(t.frameRate, 0.0);
}

// An empty folder gives an empty result; two title sets of equal size give the lower number, and a
// trailing slash on the folder is accepted.
TEST(VideoSourceTester, EqualTitleSetsPickTheLowerNumberAndEmptyFolderNone) {
    TempDir dir;
    EXPECT_EQ(PickLargestTitleSet(dir.Path()), "");
    for (const char* n : {"03", "05"}) {
        MakeIfo(dir / (std::string("VTS_") + n + "_0.IFO"), false);
        MakeSparse(dir / (std::string("VTS_") + n + "_1.VOB"), 5000);
    }
    EXPECT_EQ(PickLargestTitleSet(dir.Path() + "/"), dir / "VTS_03_1.VOB");
}

// Lower-case DVD names are recognised, and the resolved path keeps their case.
TEST(VideoSourceTester, LowerCaseDvdFolder) {
    TempDir dir;
    MakeIfo(dir / "vts_01_0.ifo", true);
    MakeSparse(dir / "vts_01_1.vob", 4096);
    CVideoSourceTester t;
    t.Probe(dir / "vts_01_0.ifo");
    EXPECT_EQ(t.path, dir / "vts_01_1.vob");
    EXPECT_DOUBLE_EQ(t.frameRate, 25.0);
}

}  // namespace
}  // namespace lumivale
