#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "mpeg2enc/primitives.h"

namespace lumivale {
namespace {

// The vector kernels against their plain twins on random and extreme input.
// (Under LUMIVALE_NO_SIMD=1 both tables are plain and this still must pass.)
class PrimitivesTwin : public ::testing::Test {
protected:
    EncoderPrimitives plain = PlainPrimitives();
    EncoderPrimitives best = BestPrimitives(DetectCpuFeatures());
    std::mt19937 rng{1234};
};

TEST_F(PrimitivesTwin, RgbRowsMatch) {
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

}  // namespace
}  // namespace lumivale
