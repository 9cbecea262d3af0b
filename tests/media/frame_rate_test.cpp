// Frame-rate conversion clocks and the still-picture fade.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/frame_rate_converter.h"

namespace lumivale {
namespace {

constexpr double kNtsc = 30000.0 / 1001.0;

// Runs `outputs` output pictures; returns for each the index of the source
// picture shown. durations[i] is the duration entry of source picture i.
std::vector<int> Convert(double sourceRate, double targetRate, const std::vector<int64_t>& durations, int outputs) {
    CFrameRateConverter c;
    c.Reset(sourceRate, targetRate);
    std::vector<int> shown;
    int next = 0;
    for (int i = 0; i < outputs; ++i) {
        while (c.NeedsFrame() && next < static_cast<int>(durations.size())) c.TakeFrame(durations[next++]);
        if (c.NeedsFrame()) break;
        c.AdvanceOutput();
        shown.push_back(next - 1);
    }
    return shown;
}

int LongestHold(const std::vector<int>& shown) {
    int longest = 0, run = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        run = (i > 0 && shown[i] == shown[i - 1]) ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(FrameRateConverter, RatesUpAndDown) {
    // 25 -> 29.97 repeats about one picture in six; 29.97 -> 25 drops one in
    // six, and 50 -> 25 every other one, so that pictures keep time with sound.
    auto up = Convert(25.0, kNtsc, std::vector<int64_t>(1000, 400000), 600);
    ASSERT_EQ(up.size(), 600u);
    int distinct = up.back() + 1;
    EXPECT_NEAR(distinct, 600 * 25.0 / kNtsc, 2);
    EXPECT_EQ(LongestHold(up), 2);

    auto down = Convert(kNtsc, 25.0, std::vector<int64_t>(1000, 333667), 500);
    EXPECT_NEAR(down.back() + 1, 500 * kNtsc / 25.0, 2);
    EXPECT_EQ(LongestHold(down), 1);
    auto half = Convert(50.0, 25.0, std::vector<int64_t>(1000, 200000), 100);
    EXPECT_EQ(half[10], 20);
    EXPECT_EQ(half[99], 198);

    // Same rate: one source picture per output picture.
    auto same = Convert(kNtsc, kNtsc, std::vector<int64_t>(100, 333667), 100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(same[i], i);
}

TEST(FrameRateConverter, NtscGapIsSpreadNotFrozen) {
    // Picture 30's entry carries a 0.5 s gap.
    std::vector<int64_t> d(200, 333667);
    d[30] = 5000000;
    auto shown = Convert(kNtsc, kNtsc, d, 170);
    // Without the spreading picture 30 would stay on screen for 15 outputs.
    EXPECT_LE(LongestHold(shown), 3);
    // The gap's time is still paid: about 0.5 s worth of pictures fewer.
    EXPECT_NEAR(shown.back(), 170 - 1 - 14, 2);
    // Pictures right after the gap are each held a little longer.
    int repeats = 0;
    for (int i = 1; i < 60; ++i) repeats += shown[i] == shown[i - 1];
    EXPECT_GE(repeats, 12);

    // At PAL rates a long entry holds the picture as the source says.
    std::vector<int64_t> pal(100, 400000);
    pal[10] = 5000000;
    EXPECT_GE(LongestHold(Convert(25.0, 25.0, pal, 60)), 12);
}

TEST(PictureDuration, GapsStepsAndBrokenTimeLines) {
    struct Case {
        int64_t start, previous, own;
        double rate;
        int64_t duration;
    } cases[] = {
        {0, kNoPreviousStart, 400000, 25.0, 400000},       // first picture: its own length
        {0, kNoPreviousStart, 0, 25.0, 400000},            // or the nominal one
        {800000, 400000, 400000, 25.0, 400000},
        {5400000, 400000, 400000, 25.0, 5000000},          // a 0.5 s gap is kept for the conversion
        {100000, 400000, 0, 30000.0 / 1001.0, 333666},     // a step backwards
        {400000 + 200000000, 400000, 400000, 25.0, 400000},  // a 20 s jump is no gap
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureDuration(c.start, c.previous, c.own, c.rate), c.duration) << c.start << " after " << c.previous;
}

TEST(StillFade, InHoldOutBlack) {
    // 29.97: fade 89 pictures, hold 149.
    struct Case {
        int n, num;
    } cases[] = {{0, 0}, {1, 1}, {44, 44}, {88, 88}, {89, 89}, {237, 89}, {238, 89}, {239, 88}, {326, 1}, {327, 0}, {400, 0}};
    for (const Case& c : cases) {
        int num = -1, den = -1;
        StillFadeLevel(c.n, 89, 149, &num, &den);
        EXPECT_EQ(den, 89);
        EXPECT_EQ(num, c.num) << "picture " << c.n;
    }
}

}  // namespace
}  // namespace lumivale
