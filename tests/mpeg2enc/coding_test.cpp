#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mpeg2enc/bit_writer.h"
#include "mpeg2enc/coefficient_coder.h"
#include "mpeg2enc/encoder.h"
#include "mpeg2enc/quant_tables.h"
#include "mpeg2enc/rate_controller.h"
#include "mpeg2enc/vlc_tables.h"

namespace lumivale {
namespace {

// The bits a writer holds, as '0'/'1' text.
std::string Bits(CBitWriter& w) {
    const uint64_t n = w.BitCount();
    w.Flush();
    std::string s;
    for (uint64_t i = 0; i < n; ++i) s += (w.Data()[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return s;
}

// A block with `level` at scan position `pos` (alternate scan) and nothing else.
std::vector<int16_t> Block(std::initializer_list<std::pair<int, int>> posLevel) {
    std::vector<int16_t> b(64, 0);
    for (auto [pos, level] : posLevel) b[kAlternateScan[pos]] = int16_t(level);
    return b;
}

TEST(BlockCoding, IntraAndNonIntraCodes) {
    struct Case {
        const char* what;
        bool intra, intraVlc;
        int cc, dcPredBefore;
        std::vector<int16_t> block;
        std::string bits;
    } cases[] = {
        // Flat grey intra luma block, first of a slice: dct_dc_size 0 (100), EOB 0110.
        {"flat intra", true, true, 0, 0, Block({}), "100" "0110"},
        // Chroma size 0 is 00; B-14 end of block is 10.
        {"flat intra chroma, B-14", true, false, 1, 0, Block({}), "00" "10"},
        // DC +5 against 0: size 3 (101), value 101; DC -5: size 3, 5 bits of -5 + 7 = 2 -> 010.
        {"dc +5", true, true, 0, 0, Block({{0, 5}}), "101" "101" "0110"},
        {"dc -5 against +3", true, true, 2, 3, Block({{0, -2}}), "110" "010" "0110"},
        // Level 200 at run 0 has no B-15 code: escape 000001, run 000000, level 000011001000.
        {"escape in I", true, true, 0, 0, Block({{1, 200}}), "100" "000001" "000000" "000011001000" "0110"},
        // Negative escape: -3 at run 33 -> 12-bit two's complement 111111111101.
        {"escape run 33", true, true, 0, 0, Block({{34, -3}}), "100" "000001" "100001" "111111111101" "0110"},
        // B-15 (0,1) is 10 + sign; B-14 (0,1) after the first is 11 + sign.
        {"B-15 0/1", true, true, 0, 0, Block({{1, -1}}), "100" "10" "1" "0110"},
        {"B-14 0/1 intra", true, false, 0, 0, Block({{1, 1}}), "100" "11" "0" "10"},
        // Non-intra: a lone +1 first uses the short code 1s, then EOB 10.
        {"non-intra +1 first", false, false, 0, 0, Block({{0, 1}}), "10" "10"},
        {"non-intra -1 first", false, false, 0, 0, Block({{0, -1}}), "11" "10"},
        // ... but not when it is not first: (0,1) then 11s.
        {"non-intra two", false, false, 0, 0, Block({{0, 2}, {1, 1}}), "0100" "0" "11" "0" "10"},
        // Run 1 level 1 as first: 011s (B-14), the short form is only for run 0.
        {"non-intra run 1", false, false, 0, 0, Block({{1, 1}}), "011" "0" "10"},
        // Level 41 exceeds both tables: escape.
        {"non-intra level 41", false, false, 0, 0, Block({{0, 41}}), "000001" "000000" "000000101001" "10"},
    };
    for (const auto& c : cases) {
        CBitWriter w(16);
        if (c.intra) {
            int pred = c.dcPredBefore;
            PutIntraBlock(w, c.block.data(), NonZeroMask(c.block.data()), c.cc, pred, c.intraVlc);
            EXPECT_EQ(pred, c.block[0]) << c.what;
        } else {
            PutNonIntraBlock(w, c.block.data(), NonZeroMask(c.block.data()));
        }
        EXPECT_EQ(Bits(w), c.bits) << c.what;
    }
}

// Every (run, level) pair with a code in either table has exactly one, for
// runs 0..31 with consecutive levels from 1, and no code (with the escape and
// end of block) is the prefix of another: a slip in the tables would still
// decode, as the wrong coefficient.
TEST(BlockCoding, RunLevelTablesAreCompleteAndPrefixFree) {
    const int maxLevel[32] = {40, 18, 5, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                              1,  1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int table = 0; table < 2; ++table) {
        std::vector<std::string> codes{"000001", table ? "0110" : "10"};
        for (int run = 0; run < 32; ++run)
            for (int level = 1; level <= 41; ++level) {
                const Vlc& v = RunLevelCode(table, run, level);
                EXPECT_EQ(v.len != 0, level <= maxLevel[run]) << table << ": " << run << "/" << level;
                if (!v.len) continue;
                std::string c;
                for (int i = v.len - 1; i >= 0; --i) c += (v.code >> i) & 1 ? '1' : '0';
                codes.push_back(c);
            }
        ASSERT_EQ(codes.size(), 113u);
        for (const auto& a : codes)
            for (const auto& b : codes)
                if (&a != &b) {
                    EXPECT_NE(b.rfind(a, 0), 0u) << a << " is a prefix of " << b;
                }
    }
    // Spot checks from the standard: B-14 (6,3) and B-15 (6,3) and (1,1).
    EXPECT_EQ(RunLevelCode(0, 6, 3).len, 16);
    EXPECT_EQ(RunLevelCode(0, 6, 3).code, 0x14);
    EXPECT_EQ(RunLevelCode(1, 6, 3).len, 16);
    EXPECT_EQ(RunLevelCode(1, 1, 1).code, 0x2);
    EXPECT_EQ(RunLevelCode(1, 1, 1).len, 3);
}

TEST(BlockCoding, MotionVectorDifferences) {
    struct Case {
        int delta;
        std::string bits;
    } cases[] = {
        {0, "1"},
        {1, "010" "0000"},        // code 1, sign +, residual 0
        {-16, "011" "1111"},      // code 1, sign -, residual 15
        {17, "0010" "0000"},      // code 2
        {255, "00000011000" "1110"},  // code 16
        {-256, "00000011001" "1111"},
        {300, "0000001110" "1" "0011"},  // wraps to -212: code 14, residual 3
    };
    for (const auto& c : cases) {
        CBitWriter w(16);
        PutMotionDelta(w, c.delta);
        EXPECT_EQ(Bits(w), c.bits) << c.delta;
    }
    // Smaller f_codes: fewer residual bits, and the wrap at their own range.
    struct SmallCase {
        int delta, rSize;
        std::string bits;
    } small[] = {
        {0, 0, "1"},
        {1, 0, "010"},                 // code 1, sign +, no residual
        {-16, 0, "00000011001"},       // code 16, sign -
        {15, 0, "00000011010"},        // code 15
        {16, 0, "00000011001"},        // wraps to -16
        {-17, 0, "00000011010"},       // wraps to +15
        {1, 1, "010" "0"},             // code 1, residual 0
        {2, 1, "010" "1"},             // code 1, residual 1
        {-3, 1, "0011" "0"},           // code 2, residual 0
        {31, 1, "00000011000" "0"},    // code 16, residual 0
        {32, 1, "00000011001" "1"},    // wraps to -32: code 16, residual 1
        {-40, 2, "0000010011" "11"},   // code 10 (v = 43), sign -, residual 3
    };
    for (const auto& c : small) {
        CBitWriter w(16);
        PutMotionDelta(w, c.delta, c.rSize);
        EXPECT_EQ(Bits(w), c.bits) << c.delta << " r_size " << c.rSize;
    }
    // The smallest f_code holding a picture's vectors: -16 * 2^(f-1) .. 16 * 2^(f-1) - 1.
    struct RangeCase {
        int lo, hi, f;
    } ranges[] = {{0, 0, 1}, {-16, 15, 1}, {-17, 0, 2}, {0, 16, 2}, {-32, 31, 2}, {0, 32, 3},
                  {-64, 63, 3}, {-65, 0, 4}, {0, 127, 4}, {-128, 128, 5}, {-256, 255, 5}};
    for (const auto& c : ranges) EXPECT_EQ(MotionFCode(c.lo, c.hi), c.f) << c.lo << ".." << c.hi;
}

TEST(Quantisation, IntraDcRoundsHalfAwayFromZero) {
    struct Case {
        int f, qf;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 1}, {6, 2}, {-1, 0}, {-2, -1}, {-6, -2}, {1016, 254}, {-1024, -256}};
    for (const auto& c : cases) EXPECT_EQ(QuantiseDc(c.f), c.qf) << c.f;
}

TEST(Quantisation, InverseWithSaturationAndMismatchControl) {
    Matrix flat;
    flat.fill(16);
    CQuantTables t;
    t.Build(kDefaultIntraMatrix, flat);
    const int q = 4;
    {
        // Intra: DC x 4; AC |QF| q W / 16. 4*10 + 8*4*16/16 (k = 1 is W 16)
        // = 40 + 32 = 72 even -> the last coefficient toggles to 1.
        int16_t b[64] = {};
        b[0] = 10;
        b[1] = 8;
        DequantiseIntra(b, t.Intra().product[q]);
        EXPECT_EQ(b[0], 40);
        EXPECT_EQ(b[1], 32);
        EXPECT_EQ(b[63], 1);
    }
    {
        // Odd sum: nothing toggles.
        int16_t b[64] = {};
        b[0] = 1;
        b[8] = 1;  // W 16 -> 4
        b[2] = -1; // W 19 -> -(4 * 19) >> 4 = -4; sum 4 + 4 - 4 = 4 even -> toggles
        DequantiseIntra(b, t.Intra().product[q]);
        EXPECT_EQ(b[63], 1);
        int16_t c[64] = {};
        c[0] = 1;
        c[63] = 1;  // W 83: 4 * 83 >> 4 = 20; 4 + 20 = 24 even -> 21
        DequantiseIntra(c, t.Intra().product[q]);
        EXPECT_EQ(c[63], 21);
    }
    {
        // Non-intra: (2|QF| + 1) q W / 32 with the sign of QF. q 4, W 16:
        // QF 1 -> 6, QF -3 -> -14; 6 - 14 = -8 even -> toggles F[63].
        int16_t b[64] = {};
        b[0] = 1;
        b[5] = -3;
        DequantiseNonIntra(b, t.NonIntra().product[q], NonZeroMask(b));
        EXPECT_EQ(b[0], 6);
        EXPECT_EQ(b[5], -14);
        EXPECT_EQ(b[63], 1);
    }
    {
        // Saturation to -2048..2047 before the parity check; 2047 - 2048 odd.
        int16_t b[64] = {};
        b[1] = 2047;
        b[2] = -2047;
        DequantiseIntra(b, t.Intra().product[32]);
        EXPECT_EQ(b[1], 2047);
        EXPECT_EQ(b[2], -2048);
        EXPECT_EQ(b[63], 0);
    }
}

TEST(Quantisation, MatrixTexts) {
    Matrix m{};
    bool loaded = true;
    EXPECT_TRUE(ParseMatrixText("Default", kDefaultIntraMatrix, m, &loaded));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(m, kDefaultIntraMatrix);
    std::string animation = "08";
    for (int i = 0; i < 63; ++i) animation += (i % 8 == 7) ? "20\n" : "20 ";
    EXPECT_TRUE(ParseMatrixText(animation, kDefaultIntraMatrix, m, &loaded));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(m[0], 8);
    EXPECT_EQ(m[63], 32);
    for (const std::string& bad : {std::string(), std::string("Defaults"), std::string("0810"), std::string(128, 'G'),
                                   std::string(128, '0')})
        EXPECT_FALSE(ParseMatrixText(bad, kDefaultIntraMatrix, m)) << bad;
}

TEST(RateControl, NonLinearMapping) {
    const int want[33] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  8,  10, 10, 12, 12, 14, 14, 16,
                          16, 18, 18, 20, 20, 22, 22, 24, 24, 24, 28, 28, 28, 32, 32, 32};
    for (int q = 1; q <= 32; ++q) {
        EXPECT_EQ(NonLinearQuantiser(q), want[q]) << q;
        EXPECT_EQ(NonLinearScale(NonLinearCode(q)), want[q]);
    }
    EXPECT_EQ(NonLinearCode(32), 18);
    EXPECT_EQ(NonLinearCode(1), 1);
}

// A model stream for the rate control: picture n costs complexity(n) / q
// bits (I pictures three times as much), the complexity given to the
// controller as the motion search would measure it. Returns the bit rate
// reached; `quantisers` receives each picture's quantiser.
struct ModelStream {
    double target = 5000000, fps = 30000.0 / 1001;
    int pictures = 600, gop = 15;
    double lowestFullness = 1e30;
    std::vector<int> quantisers;
    std::vector<double> sizes;
    template <typename Complexity>
    double Run(CRateController& rc, Complexity complexity) {
        rc.ResetRate(target, fps);
        double bits = 0;
        for (int i = 0; i < pictures; ++i) {
            const bool intra = i % gop == 0;
            rc.PlanPicture(complexity(i) * (intra ? 3 : 1) / 100, intra);
            const int q = intra ? rc.IntraQuantiser() : rc.Quantiser();
            EXPECT_EQ(q, NonLinearQuantiser(q)) << "not on the non-linear scale: " << q;
            EXPECT_GE(q, 2);
            EXPECT_LE(q, CRateController::kCoarsestQuantiser);
            quantisers.push_back(q);
            const double b = complexity(i) * (intra ? 3 : 1) / q;
            bits += b;
            sizes.push_back(b);
            rc.UpdateQuantiser(intra, b, q);
            lowestFullness = std::min(lowestFullness, rc.BufferFullness());
        }
        return bits / (pictures / fps);
    }
};

// Streams of even difficulty settle within a few percent of the target
// over 20 s, starting from quantiser 5, far from where they belong; so do
// streams of I pictures only.
TEST(RateControl, LongStreamsMeetTheTarget) {
    for (int gop : {15, 1})
        for (double complexity : {8e5, 1.6e6, 3.2e6, 2e7}) {  // settling near q 6, 12, 24, 140
            CRateController rc;
            ModelStream m;
            m.gop = gop;
            const double rate = m.Run(rc, [&](int) { return complexity; });
            // The hardest is beyond the coarsest quantiser: it comes as close as it can.
            if (complexity * 1.2 / CRateController::kCoarsestQuantiser > m.target / m.fps) {
                EXPECT_EQ(m.quantisers.back(), CRateController::kCoarsestQuantiser);
                continue;
            }
            EXPECT_NEAR(rate / m.target, 1.0, 0.035) << complexity << " gop " << gop;
        }
}

// A passage four times as hard in the middle of the stream gets more bits
// than the easy parts (the level follows the complexity only by its fifth
// root; the excess it builds is repaid later), the stream still meets its
// target, and the decoder's buffer never runs dry.
TEST(RateControl, HardPassagesGetTheirBitsWithinTheBuffer) {
    CRateController rc;
    ModelStream m;
    m.pictures = 1800;
    auto hard = [](int i) { return i >= 600 && i < 900; };
    const double rate = m.Run(rc, [&](int i) { return hard(i) ? 4e6 : 1e6; });
    EXPECT_NEAR(rate / m.target, 1.0, 0.05);
    EXPECT_GE(m.lowestFullness, 0.0);
    // The passage's first second against the second before it.
    auto bitsOf = [&](int from) {
        double sum = 0;
        for (int i = from; i < from + 30; ++i) sum += m.sizes[size_t(i)];
        return sum;
    };
    EXPECT_GT(bitsOf(600), 1.5 * bitsOf(570));
}

// A sudden passage far beyond the rate (noise, flashes) raises the
// quantiser at once: no picture is planned beyond what the buffer holds,
// and the buffer never runs dry, though the model knew nothing of it.
TEST(RateControl, SuddenBurstsNeverEmptyTheDecoderBuffer) {
    // (From about 25 times on, even the coarsest quantiser leaves too little
    // room for the I pictures among the P pictures.)
    for (double burst : {10.0, 20.0}) {
        CRateController rc;
        ModelStream m;
        m.pictures = 300;
        m.Run(rc, [&](int i) { return (i >= 100 && i < 160 ? burst : 1.0) * 1e6; });
        EXPECT_GE(m.lowestFullness, 0.0) << burst;
    }
}

TEST(RateControl, QuantiserReachesBothEndsOfTheScale) {
    CRateController rc;
    rc.ResetRate(1000000, 25);
    for (int i = 0; i < 20; ++i) rc.UpdateQuantiser(false, 4000000);
    EXPECT_EQ(rc.Quantiser(), CRateController::kCoarsestQuantiser);
    // ... and comes down again once the pictures shrink and the excess
    // (80 s of the budget) is repaid.
    int tiny = 0;
    for (; tiny < 20000 && rc.Quantiser() >= 8; ++tiny) rc.UpdateQuantiser(false, 100);
    EXPECT_LT(rc.Quantiser(), 8);
    EXPECT_GT(tiny, 1000) << "came down before the excess was repaid";
    CRateController lo;
    lo.ResetRate(8000000, 25);
    for (int i = 0; i < 200; ++i) lo.UpdateQuantiser(false, 100);
    EXPECT_EQ(lo.Quantiser(), 2);
    EXPECT_EQ(lo.IntraQuantiser(), 2);
}

// I pictures take 0.7 of the P pictures' level, rounded onto the non-linear
// scale and never below 2.
TEST(RateControl, IntraQuantiserIsFinerThanThePictures) {
    CRateController rc;
    rc.ResetRate(5000000, 29.97);
    EXPECT_EQ(rc.Quantiser(), 5);
    EXPECT_EQ(rc.IntraQuantiser(), 4);  // 3.5 rounds up
    std::map<int, int> seen;
    for (int i = 0; i < 1200; ++i) {
        // Passages from 16 times easier to 8 times harder than the rate at q 5.
        const double complexity = 5 * 5000000 / 29.97 * std::pow(2.0, 3.5 * std::sin(i / 60.0) - 0.5);
        rc.PlanPicture(complexity / 100);
        seen[rc.Quantiser()] = rc.IntraQuantiser();
        rc.UpdateQuantiser(false, complexity / rc.Quantiser());
    }
    EXPECT_GE(seen.size(), 10u);
    for (const auto& [q, iq] : seen) {
        EXPECT_EQ(iq, NonLinearQuantiser(iq)) << q;
        EXPECT_GE(iq, 2) << q;
        EXPECT_LE(iq, q) << q;
    }
}

// The I picture is finer than the P pictures only when they predict from
// it well (their complexity a small part of its own); when they cost as
// much as intra coding, its extra quality would not carry over.
TEST(RateControl, IntraPicturesAreFinerWhenThePicturesAfterThemPredictWell) {
    for (double ratio : {0.2, 0.9}) {
        CRateController rc;
        rc.ResetRate(5000000, 29.97);
        const double intraComplexity = 4e6;
        for (int i = 0; i < 300; ++i) {
            const bool intra = i % 15 == 0;
            rc.PlanPicture(intra ? intraComplexity : ratio * intraComplexity, intra);
            const int q = intra ? rc.IntraQuantiser() : rc.Quantiser();
            rc.UpdateQuantiser(intra, (intra ? 1.0 : ratio) * intraComplexity * 6 / q, q);
        }
        rc.PlanPicture(intraComplexity, true);
        const double factor = double(rc.IntraQuantiser()) / rc.Quantiser();
        if (ratio < 0.5)
            EXPECT_NEAR(factor, CRateController::kIntraFactor, 0.12) << rc.Quantiser();
        else
            EXPECT_NEAR(factor, 1.0, 0.12) << rc.Quantiser();
    }
}

TEST(RateControl, ZeroTargetUsesTheCoarsestQuantiser) {
    for (double target : {0.0, -5.0}) {
        CRateController rc;
        rc.ResetRate(target, 25);
        EXPECT_FALSE(rc.HasBudget());
        EXPECT_EQ(rc.Quantiser(), CRateController::kCoarsestQuantiser);
        EXPECT_EQ(rc.IntraQuantiser(), CRateController::kCoarsestQuantiser);
        rc.UpdateQuantiser(true, 50000);
        rc.PlanPicture(1e6);
        rc.UpdateQuantiser(false, 0);
        EXPECT_EQ(rc.Quantiser(), CRateController::kCoarsestQuantiser);
    }
}

TEST(GopHeader, TimeCodes) {
    auto tc = [](int h, int m, int s, int f) { return uint32_t(h << 19 | m << 13 | 1 << 12 | s << 6 | f); };
    struct Case {
        int picture;
        double rate;
        uint32_t code;
    } cases[] = {
        {0, 30000.0 / 1001, tc(0, 0, 0, 0)},     {15, 30000.0 / 1001, tc(0, 0, 0, 15)},
        {1800, 30000.0 / 1001, tc(0, 1, 0, 0)},  {1815, 30000.0 / 1001, tc(0, 1, 0, 15)},
        {108000, 30000.0 / 1001, tc(1, 0, 0, 0)}, {90, 25.0, tc(0, 0, 3, 15)},
        {25 * 3600 * 24 + 26, 25.0, tc(0, 0, 1, 1)},  // hours wrap at 24
    };
    for (const auto& c : cases) EXPECT_EQ(CEncoder::TimeCode(c.picture, c.rate), c.code) << c.picture;
}

// Fields written through the register state (as the block coder does)
// give the same bits as the same fields through Put, whatever the number of
// bits already pending, and the writer carries on after Close.
TEST(BitWriter, RegisterStateWritesTheSameBits) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::pair<uint32_t, int>> fields;
        const int count = 1 + int(rng() % 60);
        for (int i = 0; i < count; ++i) {
            const int n = 1 + int(rng() % 32);
            fields.push_back({uint32_t(rng()) >> (32 - n), n});
        }
        const int before = int(rng() % 40), after = int(rng() % 40);
        CBitWriter a(8), b(8);
        for (int i = 0; i < before; ++i) {
            a.Put(1, 1);
            b.Put(1, 1);
        }
        for (auto [v, n] : fields) a.Put(v, n);
        CBitWriter::Open o = b.OpenFor(count * 4);
        for (auto [v, n] : fields) CBitWriter::Put(o, v, n);
        b.Close(o);
        for (int i = 0; i < after; ++i) {
            a.Put(i & 1, 1);
            b.Put(i & 1, 1);
        }
        ASSERT_EQ(a.BitCount(), b.BitCount());
        ASSERT_EQ(Bits(a), Bits(b)) << "trial " << trial;
    }
}

TEST(BitWriter, GrowsInsteadOfOverwriting) {
    CBitWriter w(8);
    for (uint32_t i = 0; i < 300000; ++i) w.Put(i & 0x7FFFF, 19);
    w.Put(1, 1);
    const size_t n = w.Flush();
    ASSERT_EQ(n, (300000u * 19 + 1 + 7) / 8);
    // Read the fields back.
    uint64_t bitPos = 0;
    for (uint32_t i = 0; i < 300000; i += 997) {
        bitPos = uint64_t(i) * 19;
        uint32_t v = 0;
        for (int k = 0; k < 19; ++k, ++bitPos) v = v << 1 | ((w.Data()[bitPos / 8] >> (7 - bitPos % 8)) & 1);
        ASSERT_EQ(v, i & 0x7FFFF) << i;
    }
}

}  // namespace
}  // namespace lumivale
