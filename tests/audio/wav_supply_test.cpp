// The WAV supply: every rate it accepts comes out at 48 kHz stereo, in the
// amount its header promises, without buffering more than a request's worth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "core/byte_io.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

std::vector<uint8_t> WavBytes(int rate, int channels, int bits, int frames) {
    const int dataBytes = frames * channels * bits / 8;
    std::vector<uint8_t> f(44 + size_t(dataBytes));
    std::memcpy(f.data(), "RIFF", 4);
    PutLE32(f.data(), 4, uint32_t(f.size() - 8));
    std::memcpy(f.data() + 8, "WAVEfmt ", 8);
    PutLE32(f.data(), 16, 16);
    PutLE16(f.data(), 20, 1);
    PutLE16(f.data(), 22, uint16_t(channels));
    PutLE32(f.data(), 24, uint32_t(rate));
    PutLE32(f.data(), 28, uint32_t(rate * channels * bits / 8));
    PutLE16(f.data(), 32, uint16_t(channels * bits / 8));
    PutLE16(f.data(), 34, uint16_t(bits));
    std::memcpy(f.data() + 36, "data", 4);
    PutLE32(f.data(), 40, uint32_t(dataBytes));
    for (int i = 0; i < dataBytes; ++i) f[44 + size_t(i)] = uint8_t(i * 37);
    return f;
}

TEST(WavSupply, ConvertsEveryRateToTheAmountPromisedWithABoundedBuffer) {
    struct Case {
        int rate, channels, bits, frames;
        size_t mostBuffered;
    } cases[] = {{48000, 2, 16, 48000, 64 * 1024}, {44100, 2, 16, 22050, 64 * 1024}, {8000, 1, 8, 8000, 64 * 1024},
                 {22050, 1, 16, 5000, 64 * 1024},
                 // The lowest rate taken turns each input frame into 48 output
                 // frames: the 19 MB this file becomes must not be held at once,
                 // only the converter's window of a few dozen input frames.
                 {1000, 1, 8, 100000, 4 << 20}};
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = dir / ("s" + std::to_string(c.rate) + ".wav");
        const std::vector<uint8_t> bytes = WavBytes(c.rate, c.channels, c.bits, c.frames);
        test::WriteFileBytes(path, bytes);
        CWavPcmSupply supply;
        std::string error;
        ASSERT_TRUE(supply.Open(path, error)) << error;
        const int request = 4 * 1152;
        std::vector<uint8_t> pcm(request);
        size_t mostBuffered = 0;
        int n;
        while ((n = supply.ReadPcm(pcm.data(), request)) > 0) mostBuffered = std::max(mostBuffered, supply.BufferedBytes());
        EXPECT_LT(mostBuffered, size_t(request) + c.mostBuffered);
        // One second of input is 192000 bytes out; the resampler may add or
        // drop a few frames at the ends.
        const double expected = double(supply.ExpectedBytes());
        EXPECT_NEAR(double(supply.DeliveredBytes()), expected, 4 * 64);
        EXPECT_NEAR(expected, double(c.frames) / c.rate * 192000, 8);
    }
    // Below that, sound cannot be made meaningfully: refused with a reason.
    const std::string low = dir / "s4.wav";
    test::WriteFileBytes(low, WavBytes(4, 1, 8, 400));
    CWavPcmSupply supply;
    std::string error;
    EXPECT_FALSE(supply.Open(low, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace lumivale
