/*
 * Checks that CResampler turns PCM of several rates, one or two channels and 8 or 16 bits into
 * 16-bit stereo at 48000 frames per second. Convert builds a 1 kHz tone in the given format, opens
 * the resampler with that format, feeds it in 3001-byte pieces and ends with Flush. The
 * parameterized test then checks the frame count and the level of both channels. A plain test
 * checks which formats Open refuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/resampler.h"

namespace lumivale {
namespace {

struct Format {
    int rate, channels, bits;
};

// One second of a 1 kHz tone at the given format, fed in odd-sized pieces.
std::vector<uint8_t> Convert(const Format& f, double seconds) {
    CResampler r;
    EXPECT_TRUE(r.Open(f.rate, f.channels, f.bits));
    int frames = static_cast<int>(f.rate * seconds);
    int frameBytes = f.channels * f.bits / 8;
    std::vector<uint8_t> in(static_cast<size_t>(frames) * frameBytes);
    for (int i = 0; i < frames; ++i) {
        double v = 0.5 * std::sin(2 * M_PI * 1000.0 * i / f.rate);
        for (int c = 0; c < f.channels; ++c) {
            uint8_t* p = in.data() + static_cast<size_t>(i) * frameBytes + c * f.bits / 8;
            // 8-bit samples are unsigned and centred on 128; 16-bit samples are signed and copied
            // in host byte order.
            if (f.bits == 8) {
                *p = static_cast<uint8_t>(128 + std::lround(v * 127));
            } else {
                int16_t s = static_cast<int16_t>(std::lround(v * 32767));
                std::memcpy(p, &s, 2);
            }
        }
    }
    std::vector<uint8_t> out;
    // 3001 is a multiple of neither 2 nor 4, so pieces end inside a frame or a sample: with 4-byte
    // frames the first piece stops 1 byte into frame 750.
    for (size_t at = 0; at < in.size(); at += 3001) {
        int n = static_cast<int>(std::min<size_t>(3001, in.size() - at));
        r.Convert(in.data() + at, n, out);
    }
    r.Flush(out);
    return out;
}

class ResamplerFormats : public ::testing::TestWithParam<Format> {};

TEST_P(ResamplerFormats, GivesFortyEightThousandStereoFramesPerSecond) {
    std::vector<uint8_t> out = Convert(GetParam(), 2.0);
    ASSERT_EQ(out.size() % 4, 0u);
    // Each output frame is 4 bytes, two 16-bit channels, so 2 seconds of input should give 96000
    // frames, give or take 2.
    long frames = static_cast<long>(out.size() / 4);
    EXPECT_NEAR(frames, 96000, 2);
    // The tone arrives at its level in both channels, in the middle of the output.
    std::vector<int16_t> s(out.size() / 2);
    std::memcpy(s.data(), out.data(), out.size());
    double l = 0, r = 0;
    // Frames 24000 to 71999 are the middle second of the two, 48000 frames in all.
    for (long i = 24000; i < 72000; ++i) {
        l += double(s[2 * i]) * s[2 * i];
        r += double(s[2 * i + 1]) * s[2 * i + 1];
    }
    double rmsL = std::sqrt(l / 48000), rmsR = std::sqrt(r / 48000);
    // A sine of peak 0.5 × 32767 has an RMS of 16383.5 / √2 ≈ 11585; mono input must come out
    // equally in both channels.
    EXPECT_NEAR(rmsL, 0.5 * 32767 / std::sqrt(2.0), 300);
    EXPECT_NEAR(rmsR, rmsL, 1.0);
}

INSTANTIATE_TEST_SUITE_P(All, ResamplerFormats,
                         ::testing::Values(Format{44100, 2, 16}, Format{22050, 1, 8}, Format{48000, 2, 16},
                                           Format{32000, 1, 16}, Format{96000, 2, 8}, Format{8000, 2, 16}));

TEST(Resampler, RefusesFormatsOutsideItsRange) {
    CResampler r;
    EXPECT_FALSE(r.Open(44100, 3, 16));
    EXPECT_FALSE(r.Open(44100, 2, 24));
    EXPECT_FALSE(r.Open(0, 2, 16));
    std::vector<uint8_t> out;
    uint8_t b[4] = {};
    // Every Open above failed, so Convert on the never-opened resampler must yield 0 bytes.
    EXPECT_EQ(r.Convert(b, 4, out), 0);
}

}  // namespace
}  // namespace lumivale
