// The WAV writer: a header with the real sizes that our reader and ffprobe
// accept, and no file claimed complete after a failed write.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "core/byte_io.h"
#include "slideshow/wav_writer.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::TempDir;

TEST(WavWriter, HeaderCarriesTheRealSizes) {
    struct Case {
        int rate, channels, bits, bytes;
    } cases[] = {{48000, 2, 16, 48000 * 4}, {8000, 1, 8, 8001}, {22050, 1, 16, 4410}};
    TempDir dir;
    for (const Case& c : cases) {
        char name[32];
        std::snprintf(name, sizeof name, "t%d.wav", c.rate);
        const std::string path = dir / name;
        std::vector<uint8_t> data(size_t(c.bytes));
        // The bytes vary, so lost, doubled or reordered bytes show up in the read-back comparison.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
        CWavWriter w;
        ASSERT_TRUE(w.Open(path, c.rate, c.channels, c.bits)) << w.ErrorText();
        // In two pieces, as a recorder delivers them.
        ASSERT_TRUE(w.Write(data.data(), c.bytes / 3));
        // The second piece is the rest, so an odd total splits unevenly: 8001 gives 2667 then 5334
        // bytes.
        ASSERT_TRUE(w.Write(data.data() + c.bytes / 3, c.bytes - c.bytes / 3));
        // While writing, the data goes to path plus ".part", and the final name may appear only on
        // Close.
        EXPECT_FALSE(std::filesystem::exists(path)) << "a file in place before it is complete";
        ASSERT_TRUE(w.Close()) << w.ErrorText();
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));

        const std::vector<uint8_t> file = test::ReadFileBytes(path);
        // An odd data chunk is followed by one pad byte, so 8001 bytes take 8002 in the file.
        const size_t padded = size_t(c.bytes + (c.bytes & 1));
        ASSERT_EQ(file.size(), size_t(CWavWriter::kHeaderSize) + padded);
        // The size at offset 4 counts everything after the first eight bytes, pad byte included.
        EXPECT_EQ(GetLE32(file.data(), 4), file.size() - 8);
        EXPECT_EQ(GetLE32(file.data(), 16), uint32_t(CWavWriter::kFormatBlockSize));
        // The data size field holds the unpadded count, 8001 rather than 8002.
        EXPECT_EQ(GetLE32(file.data(), 42), uint32_t(c.bytes));

        CWavFile r;
        std::string error;
        ASSERT_TRUE(r.Open(path, error)) << error;
        EXPECT_EQ(r.SampleRate(), c.rate);
        EXPECT_EQ(r.Channels(), c.channels);
        EXPECT_EQ(r.Bits(), c.bits);
        // The sixteen spare bytes let a Read that returned the pad byte, or read past the data,
        // push got above the count.
        std::vector<uint8_t> back(data.size() + 16);
        int got = 0, n;
        while ((n = r.Read(back.data() + got, int(back.size()) - got)) > 0) got += n;
        ASSERT_EQ(got, c.bytes);
        back.resize(size_t(got));
        EXPECT_EQ(back, data);

        if (test::HaveProgram("ffprobe")) {
            const test::CommandResult probe = test::Run(
                "ffprobe -v error -show_entries stream=sample_rate,channels,duration -of csv=p=0 " + test::Quote(path));
            ASSERT_EQ(probe.status, 0) << probe.output;
            // Expected duration is data bytes over bytes per second: 8001 / (8000 * 1 * 1) =
            // 1.000125 s, and 4410 / (22050 * 1 * 2) = 0.1 s.
            const double seconds = double(c.bytes) / (c.rate * c.channels * c.bits / 8);
            char expect[64];
            std::snprintf(expect, sizeof expect, "%d,%d,%.6f", c.rate, c.channels, seconds);
            EXPECT_NE(probe.output.find(expect), std::string::npos) << probe.output << " wanted " << expect;
        }
    }
}

TEST(WavWriter, AFullDiskLeavesNoFileClaimedComplete) {
    TempDir dir;
    const std::string path = dir / "narration.wav";
    test::WriteFileText(path, "the earlier recording");
    // The partial file lands on a device that is always full.
    std::filesystem::create_symlink("/dev/full", path + ".part");
    CWavWriter w;
    ASSERT_TRUE(w.Open(path, 48000, 2, 16));
    std::vector<uint8_t> data(65536, 1);
    // Write results are ignored here, and the test requires the failure to show at Close.
    for (int i = 0; i < 4; ++i) w.Write(data.data(), int(data.size()));
    EXPECT_FALSE(w.Close());
    EXPECT_FALSE(w.ErrorText().empty());
    // The earlier file at the final path must stay untouched, and the symlink at the partial path
    // must be gone.
    EXPECT_EQ(test::ReadFileText(path), "the earlier recording");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".part")));
}

TEST(WavWriter, RefusesWhatItCannotWrite) {
    TempDir dir;
    CWavWriter w;
    // Six channels is refused at Open; the second Open relies on default format arguments and
    // fails because the folder does not exist. With no file open, Write and Close both fail and
    // nothing is created.
    EXPECT_FALSE(w.Open(dir / "x.wav", 48000, 6, 16));
    EXPECT_FALSE(w.Open(dir / "no/such/folder/x.wav"));
    EXPECT_FALSE(w.ErrorText().empty());
    EXPECT_FALSE(w.Write(nullptr, 4));
    EXPECT_FALSE(w.Close());
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

}  // namespace
}  // namespace lumivale
