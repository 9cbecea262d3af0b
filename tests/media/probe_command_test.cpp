// `lumivale probe` end to end on files made with FFmpeg.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

TEST(ProbeCommand, ReportsWhatTheBuildWillSee) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
                       "sine=sample_rate=48000 -t 2 -c:v mpeg2video -flags +ilme+ildct -top 0 -c:a ac3 -ac 6 -f vob " +
                       Quote(dir / "clip.mpg"));
    ASSERT_EQ(r.status, 0) << r.output;
    r = test::Run("ffmpeg -v error -y -f lavfi -i sine=sample_rate=22050 -t 1.5 -c:a pcm_u8 -ac 1 " +
                  Quote(dir / "tone.wav"));
    ASSERT_EQ(r.status, 0) << r.output;

    r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=640x480 -frames:v 1 " + Quote(dir / "photo.jpg"));
    ASSERT_EQ(r.status, 0) << r.output;

    r = test::Run(Quote(test::BuiltProgram("lumivale")) + " probe " + Quote(dir / "clip.mpg") + " " +
                  Quote(dir / "tone.wav") + " " + Quote(dir / "photo.jpg"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Length: 0:00:02"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Audio: AC3 (48000 Hz, 6 channels)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Picture: 720x576, 25.000 frames per second, interlaced, bottom field first"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Audio: PCM (22050 Hz, 1 channel)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(1.50 s)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(11.00 s)\nAudio: No Audio\nPicture: 640x480, still picture"), std::string::npos)
        << r.output;

    // A file that is no media fails with the reason and a non-zero status.
    test::WriteFileText(dir / "notes.avi", "just some text, not a video");
    r = test::Run(Quote(test::BuiltProgram("lumivale")) + " probe " + Quote(dir / "notes.avi"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Unable to open video stream."), std::string::npos) << r.output;
}

// A 16-bit PCM WAV of `channels` at `rate` Hz, a square wave on every channel.
void WriteWav(const std::string& path, int channels, int rate, int frames) {
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&b](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
    };
    const uint32_t data = uint32_t(frames) * uint32_t(channels) * 2;
    tag("RIFF");
    put(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(uint32_t(channels), 2);
    put(uint32_t(rate), 4);
    put(uint32_t(rate * channels * 2), 4);
    put(uint32_t(channels * 2), 2);
    put(16, 2);
    tag("data");
    put(data, 4);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) put((f / 50) % 2 ? 0x2000u : 0xE000u, 2);
    test::WriteFileBytes(path, b);
}

// Sources a user may give by mistake or malice: each is either reported as
// it is, with what the build makes of it, or refused with the file named,
// and none holds the program up (every run is under a time limit).
TEST(ProbeCommand, OddSourcesAreReportedAsTheyAreOrRefused) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    WriteWav(dir / "many.wav", 32, 48000, 4800);
    WriteWav(dir / "slow.wav", 2, 1, 20);
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i sine=sample_rate=44100 -t 1 -c:a aac -ac 6 " +
                       Quote(dir / "surround.m4a"));
    ASSERT_EQ(r.status, 0) << r.output;
    // A PNG whose header claims 100000 x 100000 pixels, a picture bomb.
    r = test::Run("ffmpeg -v error -y -f lavfi -i color=size=16x16 -frames:v 1 " + Quote(dir / "small.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    auto png = test::ReadFileBytes(dir / "small.png");
    auto putBig = [&png](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    putBig(16, 100000);  // IHDR width and height
    putBig(20, 100000);
    uint32_t crc = 0xFFFFFFFFu;  // over the chunk's type and data, so that the header is whole
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    putBig(29, ~crc);
    test::WriteFileBytes(dir / "bomb.png", png);
    ASSERT_EQ(::mkfifo((dir / "pipe.mpg").c_str(), 0600), 0);
    // A terabyte file (sparse) that starts as a real program stream.
    r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg2video -f vob " +
                  Quote(dir / "huge.mpg"));
    ASSERT_EQ(r.status, 0) << r.output;
    std::filesystem::resize_file(dir / "huge.mpg", uint64_t(1) << 40);

    struct Case {
        const char* file;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"many.wav", 0, "Audio: PCM (48000 Hz, 32 channels), mixed down to 2 channels"},
        {"surround.m4a", 0, "Audio: AAC (44100 Hz, 6 channels), mixed down to 2 channels"},
        {"slow.wav", 1, "Cannot open " /* the path */},
        {"bomb.png", 1, "picture too large"},
        {"pipe.mpg", 1, "pipe.mpg is not a regular file."},
        {"huge.mpg", 0, "Picture: 320x240, 25.000 frames per second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        r = test::Run("timeout 60 " + Quote(test::BuiltProgram("lumivale")) + " probe " + Quote(dir / c.file));
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        if (c.status != 0) {
            EXPECT_NE(r.output.find(dir / c.file), std::string::npos) << r.output;
        }
    }
    r = test::Run("timeout 60 " + Quote(test::BuiltProgram("lumivale")) + " probe " + Quote(dir / "slow.wav"));
    EXPECT_NE(r.output.find("1 Hz"), std::string::npos) << r.output;
}

// The sound a title declares is the sound it carries: 32 channels are mixed
// down to a stereo track with every packet there, and sound of 1 Hz is
// refused before anything is claimed as made. The title set made then stands
// for a DVD whose VOB part grew to a terabyte: probed in moments.
TEST(ProbeCommand, SoundIsMadeOrRefusedAndHugeTitleSetsAreProbedQuickly) {
    LUMIVALE_REQUIRE_PROGRAM("ffprobe");
    TempDir dir;
    const std::string lumivale = "timeout 120 " + Quote(test::BuiltProgram("lumivale"));
    WriteWav(dir / "many.wav", 32, 48000, 48000);
    WriteWav(dir / "slow.wav", 2, 1, 20);
    auto r = test::Run(lumivale + " video " + Quote(dir / "slow.wav") + " -o " + Quote(dir / "slow") + " --yes");
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(dir / "slow.wav"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ready to burn"), std::string::npos) << r.output;

    r = test::Run(lumivale + " video " + Quote(dir / "many.wav") + " -o " + Quote(dir / "many") + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string vob = dir / "many/VIDEO_TS/VTS_01_1.VOB";
    r = test::Run("ffprobe -v error -select_streams a -count_packets -show_entries stream=channels,nb_read_packets "
                  "-of csv=p=0 " + Quote(vob));
    ASSERT_EQ(r.status, 0) << r.output;
    const size_t comma = r.output.find(',');
    ASSERT_NE(comma, std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(0, comma), "2") << r.output;
    EXPECT_GT(std::atoi(r.output.c_str() + comma + 1), 30) << r.output;  // a second of Layer II frames and more

    std::filesystem::resize_file(vob, uint64_t(1) << 40);
    r = test::Run(lumivale + " probe " + Quote(dir / "many"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Audio: MP2 (48000 Hz, 2 channels)"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace lumivale
