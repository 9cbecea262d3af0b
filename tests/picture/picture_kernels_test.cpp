// The picture kernels' vector versions against their plain twins on random
// and extreme input, for each tier the processor offers: SSE2 alone (which an
// AVX2 processor would otherwise never run) and the best table. (Under
// LUMIVALE_NO_SIMD=1 both tables are plain and this still must pass.)

#include "picture/picture_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace lumivale {
namespace {

class PictureKernelsTwin : public ::testing::TestWithParam<std::string> {
protected:
    static PictureKernels Tier(const std::string& tier) {
        CpuFeatures cpu = DetectCpuFeatures();
        if (tier == "sse2") cpu.avx2 = false;
        return BestPictureKernels(cpu);
    }
    PictureKernels plain = PlainPictureKernels();
    PictureKernels best = Tier(GetParam());
    std::mt19937 rng{1234};
};
INSTANTIATE_TEST_SUITE_P(Tiers, PictureKernelsTwin, ::testing::Values("sse2", "best"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// With every tier turned off the table is the plain one, slot for slot.
TEST(PictureKernels, EveryTierCanBeTurnedOff) {
    CpuFeatures none = DetectCpuFeatures();
    none.sse = none.sse2 = none.ssse3 = none.sse41 = none.avx2 = none.bmi2 = false;
    const PictureKernels a = BestPictureKernels(none), b = PlainPictureKernels();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST_P(PictureKernelsTwin, RgbRowsMatch) {
    for (int bpp : {3, 4})
        for (int red : {0, 1})
            for (int w : {2, 6, 16, 722}) {
                std::vector<uint8_t> top(size_t(w * bpp)), bottom(size_t(w * bpp));
                for (auto& v : top) v = uint8_t(rng());
                for (auto& v : bottom) v = uint8_t(rng() % 2 ? 255 : rng());
                std::vector<uint8_t> a(size_t(w * 3)), b(size_t(w * 3));
                plain.rgbRowPair(top.data(), bottom.data(), bpp, red, a.data(), a.data() + w,
                                 a.data() + 2 * w, a.data() + 2 * w + w / 2, w);
                best.rgbRowPair(top.data(), bottom.data(), bpp, red, b.data(), b.data() + w,
                                b.data() + 2 * w, b.data() + 2 * w + w / 2, w);
                EXPECT_EQ(a, b) << "bpp " << bpp << " red " << red << " w " << w;
            }
}

// The compositor's resampling steps, with the end weights 0 and 256 and
// widths that leave every tail length.
TEST_P(PictureKernelsTwin, ResamplingStepsMatch) {
    for (int width : {1, 2, 3, 5, 8, 722}) {
        const int span = width + 7;
        std::vector<uint8_t> r0(size_t(span) * 4), r1(size_t(span) * 4);
        for (auto& v : r0) v = uint8_t(rng());
        for (auto& v : r1) v = uint8_t(rng() % 2 ? 255 : rng());
        for (int wy : {0, 1, 128, 255, 256}) {
            std::vector<uint16_t> ma(r0.size()), mb(r0.size());
            plain.mixRows(r0.data(), r1.data(), wy, ma.data(), int(r0.size()));
            best.mixRows(r0.data(), r1.data(), wy, mb.data(), int(r0.size()));
            ASSERT_EQ(ma, mb) << "width " << width << " wy " << wy;
            const size_t n = static_cast<size_t>(width);
            std::vector<int> ix0(n), ix1(n), wx(n);
            for (int i = 0; i < width; ++i) {
                ix0[size_t(i)] = int(rng() % uint32_t(span - 1)) * 4;
                ix1[size_t(i)] = ix0[size_t(i)] + 4;
                const int pick = int(rng() % 4);
                wx[size_t(i)] = pick == 0 ? 0 : pick == 1 ? 256 : int(rng() % 257);
            }
            std::vector<uint8_t> da(n * 4), db;
            for (auto& v : da) v = uint8_t(rng());
            db = da;
            plain.mixColumns(ma.data(), ix0.data(), ix1.data(), wx.data(), da.data(), width);
            best.mixColumns(ma.data(), ix0.data(), ix1.data(), wx.data(), db.data(), width);
            ASSERT_EQ(da, db) << "width " << width << " wy " << wy;
        }
    }
}

// The area shrink's two steps on random layouts: groups at every distance
// from the row's end (where the vector kernel hands over to the plain one),
// weights up to the whole 2^14 and samples up to 255.
TEST_P(PictureKernelsTwin, ShrinkStepsMatch) {
    for (int groups : {1, 2, 3, 4, 5, 9, 180}) {
        const int srcWidth = groups * 7 + 9;
        std::vector<uint8_t> src(size_t(srcWidth) + 32);
        for (auto& v : src) v = uint8_t(rng() % 3 ? rng() : 255);
        std::vector<int32_t> left(static_cast<size_t>(groups));
        std::vector<uint8_t> pick(size_t(groups) * 16);
        std::vector<int16_t> weight(size_t((groups + 1) / 2) * 32);
        for (int g = 0; g < groups; ++g) {
            left[size_t(g)] = std::min(g * 7, srcWidth - 12);
            for (int k = 0; k < 16; ++k) pick[size_t(16 * g + k)] = uint8_t(rng() % 12);
        }
        for (auto& w : weight) w = int16_t(rng() % 4096);
        std::vector<uint16_t> a(size_t(groups) * 4 + 16), b(a.size());
        plain.shrinkRow(src.data(), srcWidth, left.data(), pick.data(), weight.data(), groups, a.data());
        best.shrinkRow(src.data(), srcWidth, left.data(), pick.data(), weight.data(), groups, b.data());
        ASSERT_EQ(a, b) << "groups " << groups;
    }
    for (int width : {1, 15, 31, 32, 33, 64, 722}) {
        std::vector<uint16_t> rows[4];
        for (auto& r : rows) {
            r.resize(size_t(width));
            for (auto& v : r) v = uint16_t(rng() % 2 ? rng() % 32641 : 32640);
        }
        const uint16_t* p[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
        for (int t = 0; t < 8; ++t) {
            int16_t w[4] = {};
            int left = 1 << 14;
            for (int k = 0; k < 3; ++k) {
                w[k] = int16_t(t == 0 && k == 0 ? left : int(rng() % uint32_t(left + 1)));
                left -= w[k];
            }
            w[3] = int16_t(left);
            std::vector<uint8_t> da(static_cast<size_t>(width)), db(da.size());
            plain.shrinkColumns(p, w, da.data(), width);
            best.shrinkColumns(p, w, db.data(), width);
            ASSERT_EQ(da, db) << "width " << width;
        }
    }
}


// The enlarging filter's two steps: widths at every distance from a vector's
// end, weights of either sign (the filter's outer taps are negative, so both
// the clip at 0 and at 255 are hit) and first taps that stay put, step by one
// or two, or now and then jump (where eight outputs no longer fit in sixteen
// bytes of the row).
TEST_P(PictureKernelsTwin, MitchellStepsMatch) {
    for (int width : {1, 7, 8, 9, 15, 16, 17, 33, 720}) {
        std::vector<int32_t> first(static_cast<size_t>(width));
        for (size_t x = 1; x < first.size(); ++x)
            first[x] = first[x - 1] + int32_t(rng() % 9 ? rng() % 3 : rng() % 13);
        const int srcWidth = first.back() + 4;
        std::vector<uint8_t> row(size_t(srcWidth) + 16);
        for (auto& v : row) v = uint8_t(rng() % 3 ? rng() : (rng() % 2) * 255);
        std::vector<int16_t> weight(size_t(width) * 4);
        for (auto& w : weight) w = int16_t(int(rng() % 700) - 200);
        std::vector<uint8_t> a(static_cast<size_t>(width)), b(a.size());
        plain.mitchellRow(row.data(), first.data(), weight.data(), a.data(), width);
        best.mitchellRow(row.data(), first.data(), weight.data(), b.data(), width);
        ASSERT_EQ(a, b) << "width " << width;

        std::vector<uint8_t> rows[4];
        for (auto& r : rows) {
            r.resize(static_cast<size_t>(width));
            for (auto& v : r) v = uint8_t(rng() % 3 ? rng() : (rng() % 2) * 255);
        }
        const uint8_t* p[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
        for (int t = 0; t < 8; ++t) {
            int16_t w[4];
            for (auto& v : w) v = int16_t(int(rng() % 700) - 200);
            plain.mitchellColumns(p, w, a.data(), width);
            best.mitchellColumns(p, w, b.data(), width);
            ASSERT_EQ(a, b) << "width " << width;
        }
    }
}


}  // namespace
}  // namespace lumivale
