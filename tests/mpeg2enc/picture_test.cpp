#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/pixel_convert.h"
#include "mpeg2enc/frame.h"
#include "picture/yuv_image.h"

namespace lumivale {
namespace {

bool PlaneIs(const uint8_t* p, int w, int h, int stride, uint8_t v) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (p[y * stride + x] != v) return false;
    return true;
}

TEST(YuvImage, AllocatesBlackAlignedContiguousPlanes) {
    CYUV420Image img;
    ASSERT_TRUE(img.Allocate(64, 32));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(img.Y) % 128, 0u);
    EXPECT_EQ(img.Cb, img.Y + 64 * 32);
    EXPECT_EQ(img.Cr, img.Cb + 16 * 32);
    EXPECT_EQ(img.work1, img.Cr + 16 * 32);
    EXPECT_EQ(img.totalSize, 64 * 32 * 3 / 2);
    EXPECT_TRUE(PlaneIs(img.Y, 64, 32, 64, 0));
    EXPECT_TRUE(PlaneIs(img.Cb, 32, 16, 32, 128));
    EXPECT_TRUE(PlaneIs(img.Cr, 32, 16, 32, 128));

    img.Y[5] = 77;
    img.Cr[3] = 1;
    img.Clear();
    EXPECT_EQ(img.Y[5], 0);
    EXPECT_EQ(img.Cr[3], 128);

    for (auto [w, h] : {std::pair{0, 16}, {15, 16}, {16, 7}, {-2, 4}}) {
        EXPECT_FALSE(img.Allocate(w, h)) << w << "x" << h;
        EXPECT_TRUE(img.Empty());
    }
}

TEST(YuvImage, FrameArraysAreClearedPerMacroblock) {
    CFrame f;
    ASSERT_TRUE(f.Allocate(48, 32));
    EXPECT_EQ(f.macroblocks, 6);
    for (int32_t* a : {f.mbType, f.vectorX, f.vectorY, f.quantiser, f.reserved[4]}) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 128, 0u);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], 0);
    }
}

// A bottom-up 4x2 BGR picture: the first row in memory is the bottom one.
TEST(PixelConvert, RgbEdgeValuesAndRowOrder) {
    struct Case {
        uint8_t r, g, b;
        uint8_t y, cb, cr;
    } cases[] = {
        {255, 255, 255, 235, 128, 128},  // white
        {0, 0, 0, 16, 128, 128},         // black
        {255, 0, 0, 81, 90, 239},        // red
        {0, 0, 255, 40, 239, 110},       // blue
    };
    for (const auto& c : cases) {
        for (int bpp : {3, 4})
            for (bool redFirst : {false, true}) {
                const int w = 8;
                std::vector<uint8_t> src(size_t(w * bpp * 2), 0);
                // Bottom row (first in memory) grey 128, top row the test colour.
                for (int x = 0; x < w; ++x) {
                    uint8_t* bottom = &src[size_t(x * bpp)];
                    uint8_t* top = &src[size_t(w * bpp + x * bpp)];
                    bottom[0] = bottom[1] = bottom[2] = 128;
                    top[redFirst ? 0 : 2] = c.r;
                    top[1] = c.g;
                    top[redFirst ? 2 : 0] = c.b;
                }
                CYUV420Image img;
                ASSERT_TRUE(img.Allocate(w, 2));
                RgbToYuv420(src.data(), w * bpp, img, 2, bpp, redFirst);
                EXPECT_EQ(img.Y[0], c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " bpp " << bpp;
                EXPECT_EQ(img.Y[w - 1], c.y);
                EXPECT_EQ(img.Y[w], ((66 * 128 + 129 * 128 + 25 * 128) >> 8) + 16);  // grey at the bottom
                // Chroma of a 2x2 block mixing the colour with grey.
                const int sr = 2 * c.r + 256, sg = 2 * c.g + 256, sb = 2 * c.b + 256;
                EXPECT_EQ(img.Cb[0], ((-38 * sr - 74 * sg + 112 * sb) >> 10) + 128);
                EXPECT_EQ(img.Cr[3], ((112 * sr - 94 * sg - 18 * sb) >> 10) + 128);
            }
        // Uniform 2x2 blocks give the expected chroma exactly.
        std::vector<uint8_t> src(2 * 2 * 3);
        for (int i = 0; i < 4; ++i) {
            src[size_t(i * 3)] = c.b;
            src[size_t(i * 3 + 1)] = c.g;
            src[size_t(i * 3 + 2)] = c.r;
        }
        CYUV420Image img;
        ASSERT_TRUE(img.Allocate(2, 2));
        RgbToYuv420(src.data(), 6, img, 2);
        EXPECT_EQ(img.Cb[0], c.cb);
        EXPECT_EQ(img.Cr[0], c.cr);
    }
}

TEST(PixelConvert, Packed422AveragesChromaOfRowPairs) {
    CYUV420Image img;
    ASSERT_TRUE(img.Allocate(4, 2));
    // Row 0: Y 10 20 30 40, Cb 100/110, Cr 200/210; row 1 chroma 51/61 and 151/161.
    const uint8_t yuy2[] = {10, 100, 20, 200, 30, 110, 40, 210, 11, 51, 21, 151, 31, 61, 41, 161};
    Yuy2ToYuv420(yuy2, img);
    const uint8_t wantY[] = {10, 20, 30, 40, 11, 21, 31, 41};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(img.Y[i], wantY[i]);
    EXPECT_EQ(img.Cb[0], (100 + 51) >> 1);
    EXPECT_EQ(img.Cb[1], (110 + 61) >> 1);
    EXPECT_EQ(img.Cr[0], (200 + 151) >> 1);
    EXPECT_EQ(img.Cr[1], (210 + 161) >> 1);

    // The same picture in Cb Y0 Cr Y1 order converts identically.
    uint8_t uyvy[16];
    for (int g = 0; g < 4; ++g) {
        uyvy[g * 4 + 0] = yuy2[g * 4 + 1];
        uyvy[g * 4 + 1] = yuy2[g * 4 + 0];
        uyvy[g * 4 + 2] = yuy2[g * 4 + 3];
        uyvy[g * 4 + 3] = yuy2[g * 4 + 2];
    }
    CYUV420Image img2;
    ASSERT_TRUE(img2.Allocate(4, 2));
    UyvyToYuv420(uyvy, img2);
    EXPECT_EQ(0, std::memcmp(img.Y, img2.Y, size_t(img.totalSize)));

    SwapChroma(img2);
    EXPECT_EQ(img2.Cb[0], img.Cr[0]);
    EXPECT_EQ(img2.Cr[1], img.Cb[1]);
}

TEST(PixelConvert, FlipVerticalTurnsEveryPlane) {
    CYUV420Image img;
    ASSERT_TRUE(img.Allocate(4, 6));
    for (int i = 0; i < img.lumaSize; ++i) img.Y[i] = uint8_t(i);
    for (int i = 0; i < img.chromaSize; ++i) img.Cb[i] = uint8_t(100 + i), img.Cr[i] = uint8_t(200 + i);
    FlipVertical(img);
    EXPECT_EQ(img.Y[0], 20);   // the last row (20..23) is now first
    EXPECT_EQ(img.Y[23], 3);
    EXPECT_EQ(img.Y[8], 12);   // middle rows swapped too
    EXPECT_EQ(img.Cb[0], 104);  // chroma: 3 rows of 2
    EXPECT_EQ(img.Cr[5], 201);
    EXPECT_EQ(img.Cb[2], 102);  // the middle chroma row stays
}

TEST(FitPicture, BandsFollowTheSourceShape) {
    struct Case {
        int W, H, w, h, top, height;
        bool mitchell;
    } cases[] = {
        {720, 480, 640, 480, 0, 480, true},     // 4:3 fills the height
        {720, 480, 1280, 720, 0, 480, false},   // 16:9 wider than 1.6 but A reaches H
        {720, 480, 1920, 800, 62, 355, false},  // 2.4:1: bars of 62 above, 63 below
        {720, 480, 720, 240, 98, 284, true},    // very wide, same width
        {720, 576, 352, 288, 0, 576, true},     // half-size PAL enlarges
        {720, 480, 480, 360, 0, 480, true},     // taller shape: full height
        {720, 480, 800, 480, 0, 480, false},    // 1.67:1: 480*480*16/(800*9) = 512, not below H
        {720, 480, 720, 400, 3, 474, true},     // 1.8:1: 480*400*16/(720*9) = 474
        {720, 480, 720, 460, 10, 460, true},    // 1.57:1 not wider than 1.6: A = h1
    };
    for (const auto& c : cases) {
        const FitBand b = ComputeFitBand(c.W, c.H, c.w, c.h);
        EXPECT_EQ(b.top, c.top) << c.w << "x" << c.h;
        EXPECT_EQ(b.height, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(b.mitchell, c.mitchell) << c.w << "x" << c.h;
    }
}

// Flat pictures stay flat through both scalers (weights sum to one), and the
// bars are black even in a picture that held something else before.
TEST(FitPicture, KeepsLevelsAndPaintsBars) {
    for (auto [w, h] : {std::pair{1920, 800}, {320, 120}}) {
        CYUV420Image src, dst;
        ASSERT_TRUE(src.Allocate(w, h));
        ASSERT_TRUE(dst.Allocate(720, 480));
        std::memset(src.Y, 255, size_t(src.lumaSize));
        std::memset(src.Cb, 90, size_t(src.chromaSize));
        std::memset(src.Cr, 200, size_t(src.chromaSize));
        std::memset(dst.Y, 123, size_t(dst.lumaSize));  // stale content
        ASSERT_TRUE(FitPicture(dst, src));
        const FitBand b = ComputeFitBand(720, 480, w, h);
        ASSERT_GT(b.top, 0);
        EXPECT_TRUE(PlaneIs(dst.Y, 720, b.top, 720, 0)) << w;
        EXPECT_TRUE(PlaneIs(dst.Y + (b.top + b.height) * 720, 720, 480 - b.top - b.height, 720, 0));
        EXPECT_TRUE(PlaneIs(dst.Y + b.top * 720, 720, b.height, 720, 255)) << w;
        EXPECT_TRUE(PlaneIs(dst.Cb + (b.top / 2) * 360, 360, b.height / 2, 360, 90));
        EXPECT_TRUE(PlaneIs(dst.Cr + (b.top / 2) * 360, 360, b.height / 2, 360, 200));
        EXPECT_TRUE(PlaneIs(dst.Cb, 360, b.top / 2, 360, 128));
    }
}

TEST(FitPicture, MitchellWeightsSumTo256AndEnlargeSmoothly) {
    for (auto [s, d] : {std::pair{352, 720}, {100, 100}, {7, 3}, {240, 480}}) {
        CMitchellResampler::Axis a;
        CMitchellResampler::BuildAxis(a, s, d);
        EXPECT_EQ(a.taps, s <= d ? 4 : int(std::ceil(4.0 * s / d)));
        for (int j = 0; j < d; ++j) {
            int sum = 0;
            for (int t = 0; t < a.taps; ++t) sum += a.weights[size_t(j * a.taps + t)];
            EXPECT_EQ(sum, 256) << s << "->" << d << " at " << j;
            EXPECT_GE(a.first[size_t(j)], 0);
        }
    }
    // A ramp enlarged 2x stays monotonic (no ringing on a smooth edge).
    std::vector<uint8_t> ramp(32), out(64);
    for (int i = 0; i < 32; ++i) ramp[size_t(i)] = uint8_t(i * 8);
    CMitchellResampler m;
    m.Resample(ramp.data(), 32, 1, 32, out.data(), 64, 64, 1);
    for (int i = 1; i < 64; ++i) EXPECT_GE(out[size_t(i)], out[size_t(i - 1)]) << i;
}

TEST(FitPicture, MitchellResampleIsItsTwoFilterPasses) {
    // The resampler against its definition: each axis's taps over the
    // source, the last sample repeated past the edge, rounded down by 8
    // bits and clamped after each pass. Sizes enlarging (4 taps), shrinking
    // (more), tiny, and with a stride wider than the row.
    auto pass = [](const CMitchellResampler::Axis& a, auto sample, int j) {
        int acc = 0;
        for (int k = 0; k < a.taps; ++k)
            acc += a.weights[size_t(j * a.taps + k)] * sample(std::min(a.first[size_t(j)] + k, a.src - 1));
        return std::clamp(acc >> 8, 0, 255);
    };
    uint32_t seed = 12345;
    for (auto [w, h, W, H] : {std::array{640, 48, 720, 48}, {352, 30, 720, 61}, {64, 40, 33, 17}, {3, 2, 9, 5},
                              {100, 100, 100, 100}}) {
        const int stride = w + 5;
        std::vector<uint8_t> src(size_t(stride) * size_t(h)), out(size_t(W + 3) * size_t(H), 7);
        for (uint8_t& b : src) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
        CMitchellResampler m;
        m.Resample(src.data(), w, h, stride, out.data(), W + 3, W, H);
        CMitchellResampler::Axis hor, ver;
        CMitchellResampler::BuildAxis(hor, w, W);
        CMitchellResampler::BuildAxis(ver, h, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int want = pass(ver, [&](int r) {
                    return pass(hor, [&](int c) { return int(src[size_t(r * stride + c)]); }, x);
                }, y);
                ASSERT_EQ(out[size_t(y * (W + 3) + x)], want) << w << "x" << h << "->" << W << "x" << H << " at " << x
                                                              << "," << y;
            }
    }
}

TEST(FitPicture, BilinearSamplesTheSourceGrid) {
    // Halving picks every other sample exactly (frac 0 everywhere).
    uint8_t src[16], dst[4];
    for (int i = 0; i < 16; ++i) src[i] = uint8_t(i * 10);
    BilinearResample(src, 4, 4, 4, dst, 2, 2, 2);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 20);
    EXPECT_EQ(dst[2], 80);
    EXPECT_EQ(dst[3], 100);
    // 4 -> 3 columns: the second output lies a third of the way from 1 to 2.
    uint8_t row[4] = {0, 30, 60, 90}, o[3];
    BilinearResample(row, 4, 1, 4, o, 3, 3, 1);
    EXPECT_EQ(o[1], (30 * (256 - 85) + 60 * 85) * 256 >> 16);
}

}  // namespace
}  // namespace lumivale
