#include <gtest/gtest.h>

#include "dvdvideo/chapter_plan.h"

namespace lumivale {
namespace {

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
    for (const Case& c : cases) EXPECT_EQ(Describe(VideoFileChapters(c.start, c.end)), c.plan) << c.end;
}

TEST(ChapterPlan, SlideShowAndCamcorderChaptersEvery120Seconds) {
    EXPECT_EQ(Describe(IntervalChapters(300)), "[0,120)[120,240)[240,360)[360,end)");
    EXPECT_EQ(Describe(IntervalChapters(120)), "[0,120)[120,end)");
    EXPECT_EQ(Describe(IntervalChapters(5)), "[0,120)[120,end)");
    EXPECT_EQ(Describe(IntervalChapters(0)), "[0,end)");
}

}  // namespace
}  // namespace lumivale
