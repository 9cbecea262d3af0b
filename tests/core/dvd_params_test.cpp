/*
 * Tests the DVD parameter code: DeriveBitRate turns title lengths, audio kinds and disc size text
 * into a video bit rate and a disc byte budget, and SetTvFormat fills in frame size, TV standard,
 * frame rate code and aspect code. OneTitle builds a single-title parameter set for the
 * DeriveBitRate cases, and each test then calls DeriveBitRate and checks both fields. The expected
 * rates are given to about a tenth of a bit per second, so small changes to the budget arithmetic
 * show up here.
 */
#include "core/dvd_params.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

// The disc size is given as text; DeriveBitRate reads it, and text that is not a number gives a
// zero rate (see AudioBeyondTheDiscGivesZero).
CDVDParams OneTitle(int seconds, AudioKind kind, const char* disc = "4700000000") {
    CDVDParams p;
    p.titleCount = 1;
    p.titleSeconds[0] = seconds;
    p.titleAudioKind[0] = kind;
    p.discSizeText = disc;
    return p;
}

TEST(DeriveBitRate, BudgetsFromTitlesAndDisc) {
    struct Case {
        int seconds;
        AudioKind kind;
        const char* disc;
        double rate;
        int64_t discBytes;
    } cases[] = {
        {3600, AudioKind::kLpcm, "4700000000", 5603748.9, 4529000000LL},  // capped
        {7200, AudioKind::kLpcm, "4700000000", 3291183.9, 4529000000LL},  // camcorder, LPCM
        {7200, AudioKind::kMpeg, "4700000000", 4134558.9, 4529000000LL},  // camcorder, Layer II
        {3600, AudioKind::kMpeg, "1470000000", 0.0, 1395900000LL},        // 0.97 for the MiniDVD preset
        {3600, AudioKind::kMpeg, "4700000001", 0.0, 4435000000LL},        // any other size: 0.95
        {3600, AudioKind::kNone, "4700000000", 5603748.9, 4529000000LL},  // no kind yet counts as LPCM
    };
    // The disc budgets in the table fit size × factor − 30000000, e.g. 1470000000 × 0.97 −
    // 30000000 = 1395900000 and 4700000001 × 0.95 − 30000000 ≈ 4435000000.
    for (const auto& c : cases) {
        CDVDParams p = OneTitle(c.seconds, c.kind, c.disc);
        p.DeriveBitRate();
        EXPECT_EQ(p.discBytes, c.discBytes) << c.seconds << " s on " << c.disc;
        // A 0.0 rate in the table means the rate is not checked for that row, not that zero is
        // expected.
        if (c.rate > 0) {
            EXPECT_NEAR(p.videoBitRate, c.rate, 0.05) << c.seconds << " s";
        }
    }
}

TEST(DeriveBitRate, SmallDiscRatesFollowTheBudget) {
    // 1.47 GB, one hour of Layer II: below the cap, so the budget decides.
    CDVDParams p = OneTitle(3600, AudioKind::kMpeg, "1470000000");
    p.DeriveBitRate();
    // Audio at 671000 bits per second over 3600 s, grown by 2048/2012; navigation takes 32768 bits
    // per second; the rest is scaled back by 2012/2048, spread over the seconds and kept at 97.5%.
    const double audio = 3600.0 * 671000.0 * 2048.0 / 2012.0;
    const double nav = 3600.0 * 32768.0;
    const double expected = (1395900000.0 * 8 - audio - nav) * (2012.0 / 2048.0) / 3600.0 * 0.975;
    EXPECT_NEAR(p.videoBitRate, expected, 0.01);
}

// With no titles, or titles adding up to zero seconds, the default 4800000 rate and whatever disc
// bytes were set beforehand are left as they were.
TEST(DeriveBitRate, NoTitlesKeepsDefaultsAndDisc) {
    CDVDParams p;
    p.discBytes = 123;
    p.DeriveBitRate();
    EXPECT_DOUBLE_EQ(p.videoBitRate, 4800000.0);
    EXPECT_EQ(p.discBytes, 123);

    CDVDParams zero = OneTitle(0, AudioKind::kLpcm);
    zero.discBytes = 77;
    zero.DeriveBitRate();
    EXPECT_DOUBLE_EQ(zero.videoBitRate, 4800000.0);
    EXPECT_EQ(zero.discBytes, 77);
}

// 20000 s of LPCM needs more than a 681984000-byte disc, and the rate is then clamped to zero
// rather than going negative.
TEST(DeriveBitRate, AudioBeyondTheDiscGivesZero) {
    CDVDParams p = OneTitle(20000, AudioKind::kLpcm, "681984000");
    p.DeriveBitRate();
    EXPECT_EQ(p.videoBitRate, 0.0);

    CDVDParams text = OneTitle(3600, AudioKind::kMpeg, "lots");
    text.DeriveBitRate();
    EXPECT_EQ(text.videoBitRate, 0.0);
}

// 99 × 43200 = 4276800 s, and 4276800 × 32768 navigation bits ≈ 1.4 × 10^11, well beyond 32 bits.
TEST(DeriveBitRate, VeryLongBuildsDoNotWrap) {
    // 99 titles of 12 hours: the navigation budget must not wrap negative.
    CDVDParams p;
    p.titleCount = 99;
    for (int i = 0; i < 99; ++i) {
        p.titleSeconds[i] = 43200;
        p.titleAudioKind[i] = AudioKind::kMpeg;
    }
    p.DeriveBitRate();
    EXPECT_EQ(p.videoBitRate, 0.0);
}

// Indices past the table (9 with PAL, −1 with NTSC) give the smallest size, 352 wide. The wide
// flag changes only aspectCode (3 wide, 2 not).
TEST(SetTvFormat, FollowsTheTable) {
    struct Case {
        int pal, res, w, h, tv, code;
        double rate;
    } cases[] = {
        {1, 0, 720, 576, 1, 3, 25.0},          {1, 1, 352, 576, 1, 3, 25.0},
        {1, 2, 352, 288, 1, 3, 25.0},          {1, 9, 352, 288, 1, 3, 25.0},
        {0, 0, 720, 480, 2, 4, 30000.0 / 1001}, {0, 1, 352, 480, 2, 4, 30000.0 / 1001},
        {0, 2, 352, 240, 2, 4, 30000.0 / 1001}, {0, -1, 352, 240, 2, 4, 30000.0 / 1001},
    };
    for (const auto& c : cases) {
        for (int wide : {0, 1}) {
            CDVDParams p;
            SetTvFormat(p, c.res, wide, c.pal);
            EXPECT_EQ(p.width, c.w);
            EXPECT_EQ(p.height, c.h) << "pal " << c.pal << " res " << c.res;
            EXPECT_EQ(p.tvStandard, c.tv);
            EXPECT_EQ(p.frameRateCode, c.code);
            EXPECT_DOUBLE_EQ(p.frameRate, c.rate);
            EXPECT_EQ(p.aspectCode, wide ? 3 : 2);
        }
    }
}

}  // namespace
}  // namespace lumivale
