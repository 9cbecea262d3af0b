#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "picture/area_shrinker.h"

namespace lumivale {
namespace {

// The mean of the source area an output sample covers, in exact arithmetic.
double ExactArea(const std::vector<uint8_t>& src, int sw, int sh, int stride, int dw, int dh, int x, int y) {
    const double sx = double(sw) / dw, sy = double(sh) / dh;
    const double x0 = x * sx, x1 = x0 + sx, y0 = y * sy, y1 = y0 + sy;
    double sum = 0;
    for (int j = int(y0); j < std::ceil(y1); ++j)
        for (int i = int(x0); i < std::ceil(x1); ++i) {
            const double ox = std::min(i + 1.0, x1) - std::max(double(i), x0);
            const double oy = std::min(j + 1.0, y1) - std::max(double(j), y0);
            if (ox > 0 && oy > 0) sum += ox * oy * src[size_t(j) * size_t(stride) + size_t(i)];
        }
    return sum / (sx * sy);
}

struct Size {
    int sw, sh, dw, dh;
};

// HD luma and chroma planes to DVD sizes, a field of an interlaced picture
// and odd sizes that leave every group and row tail. Source rows are wider
// than the picture (as decoders leave them).
const Size kSizes[] = {{1280, 720, 720, 480}, {640, 360, 360, 240}, {1920, 1080, 720, 480},
                       {1920, 540, 720, 240}, {1920, 800, 720, 354}, {720, 576, 720, 480},
                       {37, 23, 13, 9},       {9, 5, 3, 2},          {16, 16, 16, 16}};

TEST(AreaShrinker, EveryKernelTierGivesTheExactAreaMean) {
    std::mt19937 rng(7);
    const PictureKernels plain = PlainPictureKernels(), best = PictureKernelTable();
    for (const Size& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " to " + std::to_string(s.dw) + "x" +
                     std::to_string(s.dh));
        const int stride = s.sw + 24;
        for (int mode = 0; mode < 2; ++mode) {
            // Noise, then the extremes 0 and 255 (the sums' largest values).
            std::vector<uint8_t> src(size_t(stride) * size_t(s.sh));
            for (auto& v : src) v = mode == 0 ? uint8_t(rng()) : uint8_t(rng() % 2 ? 255 : 0);
            std::vector<uint8_t> a(size_t(s.dw) * size_t(s.dh)), b(a.size());
            CAreaShrinker slow(plain), fast(best);
            ASSERT_TRUE(slow.Setup(s.sw, s.sh, s.dw, s.dh));
            ASSERT_TRUE(fast.Setup(s.sw, s.sh, s.dw, s.dh));
            slow.Shrink(src.data(), stride, a.data(), s.dw);
            fast.Shrink(src.data(), stride, b.data(), s.dw);
            ASSERT_EQ(a, b);
            double worst = 0;
            for (int y = 0; y < s.dh; ++y)
                for (int x = 0; x < s.dw; ++x)
                    worst = std::max(worst, std::fabs(a[size_t(y * s.dw + x)] -
                                                      ExactArea(src, s.sw, s.sh, stride, s.dw, s.dh, x, y)));
            // Rounding to whole levels, and a hair for the 14-bit weights.
            EXPECT_LT(worst, 0.52);
        }
    }
}

TEST(AreaShrinker, FlatStaysFlatAndOnlyOutputRowsAreWritten) {
    for (const Size& s : kSizes) {
        std::vector<uint8_t> src(size_t(s.sw) * size_t(s.sh), 201);
        // One spare row below the output, which must stay as it was.
        std::vector<uint8_t> dst(size_t(s.dw) * size_t(s.dh + 1), 7);
        CAreaShrinker shrinker;
        ASSERT_TRUE(shrinker.Setup(s.sw, s.sh, s.dw, s.dh));
        shrinker.Shrink(src.data(), s.sw, dst.data(), s.dw);
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 201), s.dw * s.dh) << s.sw << "x" << s.sh;
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 7), s.dw);
    }
}

TEST(AreaShrinker, RefusesEnlargingAndShrinksBeyondFourSamples) {
    CAreaShrinker shrinker;
    EXPECT_FALSE(shrinker.Setup(640, 480, 720, 480));   // wider
    EXPECT_FALSE(shrinker.Setup(720, 240, 720, 480));   // taller
    EXPECT_FALSE(shrinker.Setup(3840, 2160, 720, 480)); // more than four samples an output
    EXPECT_FALSE(shrinker.Setup(2600, 480, 720, 480));  // five, at some outputs
    EXPECT_FALSE(shrinker.Setup(720, 1800, 720, 480));  // the same down the rows
    EXPECT_FALSE(shrinker.Setup(720, 480, 0, 480));
    EXPECT_FALSE(shrinker.Ready());
    EXPECT_TRUE(shrinker.Setup(2880, 1920, 720, 480));  // exactly four
    EXPECT_TRUE(shrinker.Ready());
}

}  // namespace
}  // namespace lumivale
