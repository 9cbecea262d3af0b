/*
 * Checks the chapter planners: VideoFileChapters splits a length into 180 s chapters plus a
 * closing ten seconds, and IntervalChapters splits it into 120 s chapters. SourceIfoChapters reads
 * a VOB's chapters from its title set's IFO. Describe flattens each plan into one string so a
 * whole plan is compared at once. The IFO cases rewrite one synthetic VTS_03_0.IFO per case and
 * read it back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_io.h"
#include "dvdvideo/chapter_plan.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

// Truncates bounds to whole seconds and prints a negative end as "end", an open last chapter;
// spans {0,180} and {180,-1} give "[0,180)[180,end)".
std::string Describe(const std::vector<CChapterSpan>& plan) {
    std::string s;
    for (const auto& c : plan) {
        s += '[';
        s += std::to_string(int(c.start));
        s += ',';
        s += c.end < 0 ? std::string("end") : std::to_string(int(c.end));
        s += ')';
    }
    return s;
}

TEST(ChapterPlan, VideoFileChaptersEvery180SecondsWithAClosingTenSeconds) {
    struct Case {
        int start, end;
        const char* plan;
    } cases[] = {
        {0, 200, "[0,180)[180,190)[190,end)"},
        {0, 190, "[0,180)[180,end)"},
        {0, 100, "[0,90)[90,end)"},
        {0, 10, "[0,end)"},
        {0, 400, "[0,180)[180,360)[360,390)[390,end)"},
        {100, 300, "[0,180)[180,190)[190,end)"},
    };
    // Rows {0,200} and {100,300} give the same plan, so only end - start counts; at 190 the
    // closing mark falls on the 180 boundary and is not doubled.
    for (const Case& c : cases) EXPECT_EQ(Describe(VideoFileChapters(c.start, c.end)), c.plan) << c.end;
}

TEST(ChapterPlan, SlideShowAndCamcorderChaptersEvery120Seconds) {
    // The last boundary is the first multiple of 120 at or above the duration: 300 ends at 360, 5
    // and 120 end at 120, and 0 leaves one open chapter.
    EXPECT_EQ(Describe(IntervalChapters(300)), "[0,120)[120,240)[240,360)[360,end)");
    EXPECT_EQ(Describe(IntervalChapters(120)), "[0,120)[120,end)");
    EXPECT_EQ(Describe(IntervalChapters(5)), "[0,120)[120,end)");
    EXPECT_EQ(Describe(IntervalChapters(0)), "[0,end)");
}

}  // namespace
}  // namespace lumivale

namespace lumivale {
namespace {

// A source title set whose chain has three cells of 10, 20 and 30 s and two
// programs entering at cells 1 and 3.
void WriteSourceIfo(const std::string& path, uint32_t firstCellSector) {
    std::vector<uint8_t> ifo(3 * 2048, 0);
    std::memcpy(ifo.data(), "DVDVIDEO-VTS", 12);
    ifo[0x200] = 0x4C;  // 16:9
    PutBE32(ifo.data(), 0xC8, 2);  // one title of one chapter in sector 2
    PutBE16(ifo.data(), 2 * 2048, 1);
    PutBE32(ifo.data(), 2 * 2048 + 4, 15);
    PutBE32(ifo.data(), 2 * 2048 + 8, 12);
    PutBE32(ifo.data(), 0xCC, 1);
    uint8_t* pgcit = ifo.data() + 2048;
    PutBE16(pgcit, 0, 1);
    PutBE32(pgcit, 12, 0x10);
    uint8_t* pgc = pgcit + 0x10;
    pgc[2] = 2;
    pgc[3] = 3;
    PutBE16(pgc, 0xE6, 0x104);
    PutBE16(pgc, 0xE8, 0x108);
    pgc[0x104] = 1;
    pgc[0x105] = 3;
    const uint32_t sectors[3] = {firstCellSector, 0, 100};
    const uint8_t seconds[3] = {0x10, 0x20, 0x30};
    for (int i = 0; i < 3; ++i) {
        uint8_t* cell = pgc + 0x108 + 24 * i;
        cell[6] = seconds[i];
        cell[7] = 0xC0;
        PutBE32(cell, 8, sectors[i]);
        PutBE32(cell, 16, sectors[i] + 5);
        PutBE32(cell, 20, sectors[i] + 10);
    }
    test::WriteFileBytes(path, ifo);
}

TEST(ChapterPlan, SourceIfoChaptersLeaveOutAFirstCellPlacedAfterTheOthers) {
    test::TempDir dir;
    struct Case {
        uint32_t firstCellSector;
        bool flagged;
        double secondChapter;
    } cases[] = {{50, false, 30.0}, {2000008, false, 20.0}, {2000007, false, 30.0}, {50, true, 20.0}};
    for (const Case& c : cases) {
        WriteSourceIfo(dir / "VTS_03_0.IFO", c.firstCellSector);
        const CSourceIfoChapters plan = SourceIfoChapters(dir / "VTS_03_1.VOB", c.flagged);
        ASSERT_EQ(plan.chapters.size(), 2u);
        EXPECT_EQ(plan.wide, 1);
        EXPECT_DOUBLE_EQ(plan.chapters[0].end, c.secondChapter) << c.firstCellSector;
        EXPECT_DOUBLE_EQ(plan.chapters[1].start, c.secondChapter);
        EXPECT_LT(plan.chapters[1].end, 0.0);
    }
    EXPECT_FALSE(SourceIfoChapters(dir / "VTS_04_1.VOB", false).found);
    EXPECT_TRUE(SourceIfoChapters(dir / "movie.avi", false).chapters.empty());
}

}  // namespace
}  // namespace lumivale
