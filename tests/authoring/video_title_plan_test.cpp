// The plan of a video file's title: chapters, aspect and flip decided from
// the source before the multiplexer runs.

#include "authoring/video_title_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/byte_io.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

TEST(VideoTitlePlan, FileNameDvdSourceAndPlainFile) {
    const CVideoTitlePlan flipped = PlanVideoTitle("/videos/trip9876.avi", 3, 400);
    EXPECT_TRUE(flipped.flipVertical);
    EXPECT_EQ(flipped.wide, -1);
    EXPECT_EQ(flipped.rangeStart, 3);
    const auto automatic = VideoFileChapters(3, 400);
    ASSERT_EQ(flipped.chapters.size(), automatic.size());
    EXPECT_EQ(flipped.chapters[1].start, automatic[1].start);
    EXPECT_FALSE(PlanVideoTitle("/videos/trip.avi", 0, 10).flipVertical);

    // A DVD source: its 16:9 attribute and its two programs become the
    // title's aspect and chapters.
    test::TempDir dir;
    std::vector<uint8_t> ifo(6144, 0);
    std::memcpy(ifo.data(), "DVDVIDEO-VTS", 12);
    ifo[0x200] = 3 << 2;                 // display aspect 16:9
    PutBE32(ifo.data(), 0xC8, 2);        // chapters in sector 2
    PutBE32(ifo.data(), 0xCC, 1);        // program chains in sector 1
    uint8_t* ptt = ifo.data() + 4096;
    PutBE16(ptt, 0, 1);
    PutBE32(ptt, 4, 19);
    PutBE32(ptt, 8, 12);
    uint8_t* pgcit = ifo.data() + 2048;
    PutBE16(pgcit, 0, 1);
    PutBE32(pgcit, 12, 16);
    uint8_t* pgc = pgcit + 16;
    pgc[2] = 2;                          // programs
    pgc[3] = 2;                          // cells of 20 s and 30 s
    PutBE16(pgc, 0xE6, 0xEC);            // program map: cells 1 and 2
    pgc[0xEC] = 1;
    pgc[0xED] = 2;
    PutBE16(pgc, 0xE8, 0xF0);            // cell playback table
    for (int c = 0; c < 2; ++c) {
        uint8_t* cell = pgc + 0xF0 + 24 * c;
        cell[6] = c == 0 ? 0x20 : 0x30;  // seconds (BCD)
        cell[7] = 0x40;                  // 25 frames a second
        PutBE32(cell, 8, 100 * c);
        PutBE32(cell, 16, 100 * c + 50);
        PutBE32(cell, 20, 100 * c + 99);
    }
    test::WriteFileBytes(dir / "VTS_01_0.IFO", ifo);
    const CVideoTitlePlan dvd = PlanVideoTitle(dir / "VTS_01_1.VOB", 0, 50);
    EXPECT_EQ(dvd.wide, 1);
    ASSERT_EQ(dvd.chapters.size(), 2u);
    EXPECT_EQ(dvd.chapters[0].end, 20.0);
    EXPECT_EQ(dvd.chapters[1].start, 20.0);
    EXPECT_EQ(dvd.chapters[1].end, -1.0);

    // A range of it: the chapters are times of the title, which starts at
    // the range start, and only those beginning inside the range are kept.
    struct Case {
        int start, end;
        std::vector<double> starts;
    } cases[] = {{10, 50, {0.0, 10.0}}, {0, 15, {0.0}}, {25, 50, {0.0}}, {20, 40, {0.0}}};
    for (const Case& c : cases) {
        const CVideoTitlePlan range = PlanVideoTitle(dir / "VTS_01_1.VOB", c.start, c.end);
        std::vector<double> starts;
        for (const CChapterSpan& span : range.chapters) starts.push_back(span.start);
        EXPECT_EQ(starts, c.starts) << c.start << "-" << c.end;
        EXPECT_EQ(range.chapters.back().end, -1.0);
        if (range.chapters.size() == 2) {
            EXPECT_EQ(range.chapters[0].end, range.chapters[1].start);
        }
    }
}

}  // namespace
}  // namespace lumivale
