#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mpeg2enc/coefficient_coder.h"
#include "mpeg2enc/motion_search.h"
#include "mpeg2enc/primitives.h"
#include "mpeg2enc/quant_tables.h"

namespace lumivale {
namespace {

// The vector kernels against their plain twins on random and extreme input,
// for each tier the processor offers: SSE2 alone (which an AVX2 processor
// would otherwise never run) and the best table. (Under LUMIVALE_NO_SIMD=1
// both tables are plain and this still must pass.)
EncoderPrimitives TierPrimitives(const std::string& tier) {
    CpuFeatures cpu = DetectCpuFeatures();
    if (tier == "sse2") cpu.avx2 = false;
    if (tier == "avx2_without_bmi2") cpu.bmi2 = false;
    return BestPrimitives(cpu);
}

class PrimitivesTwin : public ::testing::TestWithParam<std::string> {
protected:
    EncoderPrimitives plain = PlainPrimitives();
    EncoderPrimitives best = TierPrimitives(GetParam());
    std::mt19937 rng{1234};
};
INSTANTIATE_TEST_SUITE_P(Tiers, PrimitivesTwin, ::testing::Values("sse2", "avx2_without_bmi2", "best"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// With every tier turned off the table is the plain one, slot for slot.
TEST(Primitives, EveryTierCanBeTurnedOff) {
    CpuFeatures none = DetectCpuFeatures();
    none.sse = none.sse2 = none.ssse3 = none.sse41 = none.avx2 = none.bmi2 = false;
    const EncoderPrimitives a = BestPrimitives(none), b = PlainPrimitives();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_STREQ(PrimitivesTier(none), "plain");
}

}  // namespace
}  // namespace lumivale


namespace lumivale {
namespace {

std::vector<uint8_t> RandomPlane(std::mt19937& rng, int size, int mode) {
    std::vector<uint8_t> p(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        p[size_t(i)] = mode == 0 ? uint8_t(rng()) : mode == 1 ? uint8_t((rng() & 1) * 255) : uint8_t(100 + rng() % 8);
    return p;
}

TEST_P(PrimitivesTwin, PredictionsMatch) {
    const int stride = 48;
    for (int mode = 0; mode < 3; ++mode) {
        auto ref = RandomPlane(rng, stride * 40, mode);
        for (int size : {16, 8})
            for (int hx = 0; hx < 2; ++hx)
                for (int hy = 0; hy < 2; ++hy) {
                    std::vector<uint8_t> a(size_t(stride * 40), 7), b(size_t(stride * 40), 7);
                    plain.predict(ref.data() + 5, a.data() + 5, stride, size, hx, hy);
                    best.predict(ref.data() + 5, b.data() + 5, stride, size, hx, hy);
                    EXPECT_EQ(a, b) << size << " " << hx << hy;
                    const int want = hx && hy ? (ref[5] + ref[6] + ref[stride + 5] + ref[stride + 6] + 2) >> 2
                                     : hx     ? (ref[5] + ref[6] + 1) >> 1
                                     : hy     ? (ref[5] + ref[stride + 5] + 1) >> 1
                                              : ref[5];
                    EXPECT_EQ(a[5], want);
                    EXPECT_EQ(a[size_t(5 + size)], 7);  // nothing written past the block
                }
    }
}

TEST_P(PrimitivesTwin, ResidualsMatch) {
    for (int trial = 0; trial < 50; ++trial) {
        auto src = RandomPlane(rng, 16 * 8, trial % 3);
        auto pred = trial % 5 == 0 ? src : RandomPlane(rng, 16 * 8, trial % 3);
        int16_t a[64], b[64];
        const int na = plain.residual8x8(src.data() + 3, pred.data() + 3, 16, a);
        const int nb = best.residual8x8(src.data() + 3, pred.data() + 3, 16, b);
        EXPECT_EQ(na, nb);
        int sum = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) sum += std::abs(src[size_t(y * 16 + 3 + x)] - pred[size_t(y * 16 + 3 + x)]);
        EXPECT_EQ(na, sum);
        EXPECT_EQ(na == 0, trial % 5 == 0);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
        EXPECT_EQ(a[9], src[size_t(16 + 4)] - pred[size_t(16 + 4)]);

        // Side-by-side pairs: each half as its own block, either half exact.
        auto pred2 = pred;
        if (trial % 7 == 1) std::copy_n(src.begin(), 16 * 8, pred2.begin());
        if (trial % 7 == 2)
            for (int y = 0; y < 8; ++y) std::copy_n(src.begin() + y * 16 + 8, 8, pred2.begin() + y * 16 + 8);
        int16_t pa[128], pb[128], single[128];
        const int ra = plain.residual16x8(src.data(), pred2.data(), 16, pa);
        const int rb = best.residual16x8(src.data(), pred2.data(), 16, pb);
        const int r0 = best.residual8x8(src.data(), pred2.data(), 16, single);
        const int r1 = best.residual8x8(src.data() + 8, pred2.data() + 8, 16, single + 64);
        EXPECT_EQ(ra, rb);
        EXPECT_EQ(rb, r0 | r1 << 16);
        EXPECT_EQ(0, std::memcmp(pa, pb, sizeof pa));
        EXPECT_EQ(0, std::memcmp(pb, single, sizeof pb));
    }
}

TEST_P(PrimitivesTwin, SadKernelsMatchAtAnyAlignment) {
    const int stride = 64;
    for (int mode = 0; mode < 3; ++mode) {
        auto ref = RandomPlane(rng, stride * 40, mode);
        auto cur = RandomPlane(rng, stride * 40, mode);
        for (int off = 0; off < 20; ++off) {
            const uint8_t* r = ref.data() + off * 3 + stride;
            const uint8_t* c = cur.data() + off;
            EXPECT_EQ(plain.sad16(r, c, stride), best.sad16(r, c, stride));
            EXPECT_EQ(plain.sad16HalfX(r, c, stride), best.sad16HalfX(r, c, stride));
            EXPECT_EQ(plain.sad16HalfY(r, c, stride), best.sad16HalfY(r, c, stride));
            EXPECT_EQ(plain.sad16HalfXY(r, c, stride), best.sad16HalfXY(r, c, stride));
        }
    }
    // Extremes: all-0 against all-255 is 256 * 255; half-pel rounds up.
    std::vector<uint8_t> zero(size_t(stride * 17), 0), full(size_t(stride * 17), 255), odd(size_t(stride * 17));
    for (size_t i = 0; i < odd.size(); ++i) odd[i] = (i % 2) ? 1 : 0;
    EXPECT_EQ(best.sad16(zero.data(), full.data(), stride), 256u * 255u);
    // (0 + 1 + 1) >> 1 = 1 everywhere, against 0: 256.
    EXPECT_EQ(best.sad16HalfX(odd.data(), zero.data(), stride), 256u);
    EXPECT_EQ(plain.sad16HalfX(odd.data(), zero.data(), stride), 256u);
    // 2x2: (0 + 1 + 0 + 1 + 2) >> 2 = 1, not the 0 or 1 a pair of rounded
    // averages could give.
    std::vector<uint8_t> col(size_t(stride * 17));
    for (size_t i = 0; i < col.size(); ++i) col[i] = (i / size_t(stride)) % 2 ? 3 : 0;  // rows 0,3,0,3...
    // (0 + 0 + 3 + 3 + 2) >> 2 = 2 everywhere.
    EXPECT_EQ(best.sad16HalfXY(col.data(), zero.data(), stride), 512u);
    EXPECT_EQ(plain.sad16HalfXY(col.data(), zero.data(), stride), 512u);
}

// The forward DCT's accuracy against the double-precision definition, and
// its two versions against each other.
TEST_P(PrimitivesTwin, ForwardDctIsAccurateAndTwinsAgree) {
    for (int trial = 0; trial < 2000; ++trial) {
        int16_t a[64], b[64];
        double ref[64];
        const int range = trial % 3 == 0 ? 255 : trial % 3 == 1 ? 20 : 5;
        for (int i = 0; i < 64; ++i) a[i] = b[i] = int16_t(int(rng() % (2 * range + 1)) - range);
        if (trial == 0) {
            for (int i = 0; i < 64; ++i) a[i] = b[i] = (i & 1) ? 255 : -255;
        }
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                double s = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        s += a[y * 8 + x] * std::cos((2 * y + 1) * u * M_PI / 16) * std::cos((2 * x + 1) * v * M_PI / 16);
                ref[u * 8 + v] = s * (u ? 1 : std::sqrt(0.5)) * (v ? 1 : std::sqrt(0.5)) / 4;
            }
        int16_t pair[128];
        std::memcpy(pair, a, sizeof a);
        std::memcpy(pair + 64, b, sizeof b);
        std::reverse(pair + 64, pair + 128);  // a different second block
        int16_t second[64];
        std::memcpy(second, pair + 64, sizeof second);
        plain.fdct(a);
        best.fdct(b);
        best.fdctPair(pair);
        plain.fdct(second);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(pair[i], a[i]) << "pair, first block, trial " << trial;
            ASSERT_EQ(pair[64 + i], second[i]) << "pair, second block, trial " << trial;
            ASSERT_EQ(a[i], b[i]) << "trial " << trial << " at " << i;
            ASSERT_NEAR(a[i], ref[i], 1.01) << "trial " << trial << " at " << i;
        }
    }
    // F(0,0) is 8 x the mean.
    int16_t flat[64];
    for (auto& v : flat) v = 100;
    best.fdct(flat);
    EXPECT_EQ(flat[0], 800);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(flat[i], 0);
}

// The single-precision IDCT gives the full double-precision transform with round-half-even, saturation and clipping against the
// prediction: off by one only where a result lies a hair from .5, which is
// rare (a decoder's IDCT may be off that way at 6 % of its samples).
TEST_P(PrimitivesTwin, IdctMatchesTheFullTransform) {
    int samples = 0, offByOne = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        int16_t coef[64] = {};
        const int count = trial % 5 == 0 ? 64 : 1 + int(rng() % 6);
        for (int k = 0; k < count; ++k) coef[rng() % 64] = int16_t(int(rng() % 4096) - 2048);
        uint8_t pred[64], a[64], b[64], want[64];
        for (int i = 0; i < 64; ++i) pred[i] = a[i] = b[i] = uint8_t(rng());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                double s = 0;
                for (int u = 0; u < 8; ++u)
                    for (int v = 0; v < 8; ++v)
                        s += (u ? 1 : std::sqrt(0.5)) * (v ? 1 : std::sqrt(0.5)) / 4 * coef[u * 8 + v] *
                             std::cos((2 * y + 1) * u * M_PI / 16) * std::cos((2 * x + 1) * v * M_PI / 16);
                const int r = std::clamp(int(std::nearbyint(s)), -256, 255);
                want[y * 8 + x] = uint8_t(std::clamp(pred[y * 8 + x] + r, 0, 255));
            }
        plain.idctAdd(coef, a, 8);
        best.idctAdd(coef, b, 8);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(a[i], b[i]) << "trial " << trial << " at " << i;
            ASSERT_NEAR(a[i], want[i], 1) << "trial " << trial << " at " << i;
            ++samples;
            offByOne += a[i] != want[i];
        }
    }
    EXPECT_LT(offByOne * 1000, samples) << offByOne << " of " << samples;
}

// The shortcut for a lone DC (and mismatch control's last coefficient) is
// the full transform of that block to the bit, in both tiers: every DC, each
// last coefficient, predictions at the clipping ends and between. The odd
// DCs (pixels at exactly .5 before the last coefficient moves them) are where
// a shortcut that rounded its own way would differ.
TEST_P(PrimitivesTwin, LoneDcIdctIsTheFullTransform) {
    for (int dc = -2048; dc <= 2047; ++dc)
        for (int last : {-1, 0, 1}) {
            int16_t coef[64] = {};
            coef[0] = int16_t(dc);
            coef[63] = int16_t(last);
            uint8_t pred[64], want[64], a[64], b[64];
            for (int i = 0; i < 64; ++i) pred[i] = uint8_t(i < 8 ? 0 : i < 16 ? 255 : rng());
            std::memcpy(want, pred, 64);
            std::memcpy(a, pred, 64);
            std::memcpy(b, pred, 64);
            plain.idctAdd(coef, want, 8);
            plain.idctDcAdd(dc, last, a, 8);
            best.idctDcAdd(dc, last, b, 8);
            ASSERT_EQ(0, std::memcmp(a, want, 64)) << "dc " << dc << " last " << last;
            ASSERT_EQ(0, std::memcmp(b, want, 64)) << "dc " << dc << " last " << last;
        }
}

// The lone DC's inverse quantiser writes what the whole block's does, up to
// and past saturation (where 4 x DC is odd and mismatch control must stay
// out).
TEST(LoneIntraDc, DequantisesAsTheWholeBlock) {
    CQuantTables tables;
    Matrix nonIntra;
    nonIntra.fill(16);
    tables.Build(kDefaultIntraMatrix, nonIntra);
    for (int level = -1100; level <= 1100; ++level) {
        int16_t whole[64] = {}, lone[64] = {};
        whole[0] = lone[0] = int16_t(level);
        DequantiseIntra(whole, tables.Intra().product[8]);
        DequantiseLoneIntraDc(lone);
        ASSERT_EQ(0, std::memcmp(whole, lone, sizeof whole)) << "level " << level;
    }
}

TEST_P(PrimitivesTwin, QuantisersMatchTheirFormulas) {
    CQuantTables tables;
    Matrix nonIntra;
    nonIntra.fill(16);
    Matrix custom;
    for (int k = 0; k < 64; ++k) custom[size_t(k)] = uint8_t(1 + (k * 37) % 255);  // includes weight 1
    for (const Matrix* intraM : std::initializer_list<const Matrix*>{&kDefaultIntraMatrix, &custom}) {
        tables.Build(*intraM, intraM == &custom ? custom : nonIntra);
        for (int q : {1, 2, 5, 8, 24, 32})
            for (int trial = 0; trial < 200; ++trial) {
                int16_t f[64], a[64], b[64], c[64], d[64];
                for (int i = 0; i < 64; ++i)
                    f[i] = int16_t(trial == 0   ? (i & 1 ? 2047 : -2048)
                                   : trial % 2 ? int(rng() % 4096) - 2048
                                               : int(rng() % (4 * q + 1)) - 2 * q);  // near the dead zone
                std::memcpy(a, f, sizeof f);
                std::memcpy(b, f, sizeof f);
                std::memcpy(c, f, sizeof f);
                std::memcpy(d, f, sizeof f);
                const QuantRows& ri = tables.Intra();
                const QuantRows& rn = tables.NonIntra();
                const uint64_t ma = plain.quantIntra(a, ri.product[q], ri.reciprocal[q]);
                const uint64_t mb = best.quantIntra(b, ri.product[q], ri.reciprocal[q]);
                const uint64_t na = plain.quantNonIntra(c, rn.weight, rn.reciprocal[q], rn.firstNonZero[q]);
                const uint64_t nb = best.quantNonIntra(d, rn.weight, rn.reciprocal[q], rn.firstNonZero[q]);
                ASSERT_EQ(ma, mb);
                ASSERT_EQ(na, nb);
                ASSERT_EQ(ma, NonZeroMask(a));
                ASSERT_EQ(na, NonZeroMask(c));
                for (int k = 0; k < 64; ++k) {
                    ASSERT_EQ(a[k], b[k]) << "intra q " << q << " k " << k;
                    ASSERT_EQ(c[k], d[k]) << "non-intra q " << q << " k " << k;
                    const int64_t absF = std::abs(int(f[k]));
                    const int64_t wi = (*intraM)[size_t(k)];
                    // QF ~ 16|F| / (qW) + 3/8 through the reciprocal row.
                    const int64_t t = 32 * absF + ((3 * q * wi) >> 2);
                    const int64_t qi = std::min<int64_t>((t * ((1 << 17) / (q * wi))) >> 18, 2047);
                    ASSERT_EQ(std::abs(int(a[k])), qi);
                    ASSERT_TRUE(a[k] == 0 || (a[k] < 0) == (f[k] < 0));
                }
            }
    }
}

// The eight half-pel SADs of one pass equal the single kernels' at each
// position around the centre, for any alignment.
TEST_P(PrimitivesTwin, HalfPelRingMatchesTheSingleKernels) {
    const int stride = 64;
    static constexpr int kX[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, kY[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    for (int mode = 0; mode < 3; ++mode) {
        auto ref = RandomPlane(rng, stride * 40, mode);
        auto cur = RandomPlane(rng, stride * 40, mode);
        for (int off = 0; off < 20; ++off) {
            const uint8_t* p = ref.data() + 2 * stride + 1 + off;
            const uint8_t* c = cur.data() + off * 2;
            uint32_t a[8], b[8];
            plain.sad16HalfRing(p, c, stride, a);
            best.sad16HalfRing(p, c, stride, b);
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(a[i], b[i]) << "position " << i << " offset " << off;
                const uint8_t* q = p + (kY[i] < 0 ? -stride : 0) + (kX[i] < 0 ? -1 : 0);
                const uint32_t single = kX[i] && kY[i] ? best.sad16HalfXY(q, c, stride)
                                        : kX[i]        ? best.sad16HalfX(q, c, stride)
                                                       : best.sad16HalfY(q, c, stride);
                ASSERT_EQ(b[i], single) << "position " << i;
            }
        }
    }
    // Rows alternating 0 and 3 against 0: every vertical or diagonal average
    // is (0 + 3 + 1) >> 1 = 2 or (0 + 0 + 3 + 3 + 2) >> 2 = 2, horizontal ones
    // keep the row (0 or 3: 8 rows of 3).
    std::vector<uint8_t> col(size_t(stride * 20)), zero(size_t(stride * 20), 0);
    for (size_t i = 0; i < col.size(); ++i) col[i] = (i / size_t(stride)) % 2 ? 3 : 0;
    uint32_t r[8];
    best.sad16HalfRing(col.data() + stride + 1, zero.data(), stride, r);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], kY[i] ? 512u : 8u * 16u * 3u) << i;
}

TEST_P(PrimitivesTwin, IntraDeviationMatches) {
    const int stride = 40;
    for (int mode = 0; mode < 3; ++mode)
        for (int off = 0; off < 8; ++off) {
            auto p = RandomPlane(rng, stride * 17, mode);
            EXPECT_EQ(best.deviation16(p.data() + off, stride), plain.deviation16(p.data() + off, stride));
            EXPECT_EQ(plain.deviation16(p.data() + off, stride), CMotionSearch::IntraDeviation(p.data() + off, stride));
        }
    // Half 0, half 255: mean 127 (truncated), deviation 128 * 127 + 128 * 128.
    std::vector<uint8_t> half(size_t(stride * 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < stride; ++x) half[size_t(y * stride + x)] = y < 8 ? 0 : 255;
    EXPECT_EQ(best.deviation16(half.data(), stride), 128u * 127u + 128u * 128u);
    std::vector<uint8_t> flat(size_t(stride * 16), 77);
    EXPECT_EQ(best.deviation16(flat.data(), stride), 0u);
}

// The vector inverse quantisers give the plain results for sparse and dense
// blocks, levels up to the escape's 2047, the default and an odd matrix.
TEST_P(PrimitivesTwin, InverseQuantisersMatch) {
    CQuantTables tables;
    Matrix custom;
    for (int k = 0; k < 64; ++k) custom[size_t(k)] = uint8_t(1 + (k * 37) % 255);
    Matrix flat;
    flat.fill(16);
    for (int m = 0; m < 2; ++m) {
        tables.Build(m ? custom : kDefaultIntraMatrix, m ? custom : flat);
        for (int q : {1, 2, 8, 32})
            for (int trial = 0; trial < 300; ++trial) {
                int16_t levels[64] = {};
                const int count = trial % 3 == 0 ? 64 : 1 + trial % 7;
                for (int i = 0; i < count; ++i) {
                    const int v = trial % 5 == 0 ? (rng() % 2 ? 2047 : -2047) : int(rng() % 41) - 20;
                    levels[trial % 3 == 0 ? i : rng() % 64] = int16_t(v);
                }
                for (int intra = 0; intra < 2; ++intra) {
                    int16_t a[64], b[64];
                    std::memcpy(a, levels, sizeof a);
                    std::memcpy(b, levels, sizeof b);
                    const uint64_t nz = NonZeroMask(levels);
                    const uint16_t* product = intra ? tables.Intra().product[q] : tables.NonIntra().product[q];
                    if (intra) {
                        plain.dequantIntra(a, product);
                        best.dequantIntra(b, product);
                    } else {
                        plain.dequantNonIntra(a, product, nz);
                        best.dequantNonIntra(b, product, nz);
                    }
                    for (int k = 0; k < 64; ++k) ASSERT_EQ(a[k], b[k]) << "intra " << intra << " q " << q << " k " << k;
                    int sum = 0;
                    for (int k = 0; k < 64; ++k) sum += b[k];
                    ASSERT_EQ(sum & 1, 1) << "mismatch control leaves an odd sum";
                }
            }
    }
}

// A residual block whose absolute values sum to just below the table's
// emptyBelow quantises to nothing through the real transform and quantiser,
// even laid out to load one coefficient as much as it can (the signs of a
// basis function, the sum on its largest samples); and the bound is tight
// enough to matter: four times that sum on one basis function does not.
TEST(QuantTables, ResidualsBelowTheEmptySumQuantiseToNothing) {
    const EncoderPrimitives plain = PlainPrimitives();
    std::mt19937 rng(99);
    Matrix flat, custom;
    flat.fill(16);
    for (int k = 0; k < 64; ++k) custom[size_t(k)] = uint8_t(8 + (k * 37) % 200);
    CQuantTables tables;
    for (const Matrix* m : {&flat, &custom}) {
        tables.Build(kDefaultIntraMatrix, *m);
        const QuantRows& rows = tables.NonIntra();
        for (int q : {1, 2, 3, 8, 20, 31, 62, 112}) {
            const int below = rows.emptyBelow[q];
            ASSERT_GE(below, 1);
            auto quantise = [&](const int16_t* residual) {
                int16_t blk[64];
                std::memcpy(blk, residual, sizeof blk);
                plain.fdct(blk);
                return plain.quantNonIntra(blk, rows.weight, rows.reciprocal[q], rows.firstNonZero[q]);
            };
            for (int u = 0; u < 8; ++u)
                for (int v = 0; v < 8; ++v) {
                    // Samples by the size of their basis value, largest first.
                    double basis[64];
                    int order[64];
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x) {
                            basis[y * 8 + x] = std::cos((2 * y + 1) * u * M_PI / 16) * std::cos((2 * x + 1) * v * M_PI / 16);
                            order[y * 8 + x] = y * 8 + x;
                        }
                    std::sort(order, order + 64, [&](int a, int b) { return std::abs(basis[a]) > std::abs(basis[b]); });
                    for (int spread : {1, 4, 16, 64}) {
                        for (int factor : {1, 4}) {
                            const int sum = factor == 1 ? below - 1 : 4 * below + 8 * spread;
                            int16_t r[64] = {};
                            for (int i = 0; i < spread; ++i) {
                                const int share = sum / spread + (i < sum % spread ? 1 : 0);
                                const int k = order[i];
                                r[k] = int16_t(std::min(share, 255) * (basis[k] < 0 ? -1 : 1));
                            }
                            const uint64_t mask = quantise(r);
                            if (factor == 1) {
                                ASSERT_EQ(mask, 0u) << "q " << q << " basis " << u << "," << v << " spread " << spread;
                            } else if (u == 0 && v == 0 && spread == 64 && sum / 64 < 255) {
                                EXPECT_NE(mask, 0u) << "q " << q;
                            }
                        }
                    }
                }
            for (int trial = 0; trial < 200; ++trial) {
                int16_t r[64] = {};
                int left = below - 1;
                while (left > 0) {
                    const int k = int(rng() % 64), a = std::min(left, 1 + int(rng() % 40));
                    if (std::abs(r[k]) + a > 255) continue;
                    r[k] = int16_t(r[k] >= 0 ? r[k] + a : r[k] - a);
                    if (rng() % 2 && r[k] == a) r[k] = int16_t(-a);
                    left -= a;
                }
                ASSERT_EQ(quantise(r), 0u) << "q " << q << " trial " << trial;
            }
        }
    }
}

// Blocks with coefficients only in the first row or only in the first
// column (the common shapes of coded residuals, and those whose sums a
// vector kernel most easily orders differently) give the plain kernel's
// bytes exactly.
TEST_P(PrimitivesTwin, IdctSparseShapesMatchThePlainTransform) {
    for (int trial = 0; trial < 3000; ++trial) {
        int16_t coef[64] = {};
        const int shape = trial % 3;  // 0: DC only, 1: first row, 2: first column
        const int count = shape == 0 ? 1 : 1 + int(rng() % 8);
        for (int i = 0; i < count; ++i) {
            const int k = shape == 0 ? 0 : shape == 1 ? int(rng() % 8) : int(rng() % 8) * 8;
            coef[k] = int16_t(trial % 7 == 0 ? int(rng() % 4096) - 2048 : int(rng() % 61) - 30);
        }
        uint8_t a[64], b[64];
        for (int i = 0; i < 64; ++i) a[i] = b[i] = uint8_t(trial % 11 == 0 ? (rng() % 2) * 255 : rng());
        plain.idctAdd(coef, a, 8);
        best.idctAdd(coef, b, 8);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(a[i], b[i]) << "trial " << trial << " shape " << shape << " at " << i;
    }
}

}  // namespace
}  // namespace lumivale
