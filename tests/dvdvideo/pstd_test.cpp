// Our VOBs through a program-stream system target decoder: no decoder buffer
// of a DVD player may overflow or run dry, for every kind of sound and for
// subpictures. FFmpeg's DVD target passes the same model, which keeps the
// model honest.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/common/test_util.h"
#include "tests/dvdvideo/pstd_model.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

// Decoder buffer sizes of a DVD player: 232 KiB of video, 4 KiB for MPEG
// audio and AC-3, 8 KiB for LPCM (see the multiplexer), 52 KiB of subpictures.
const std::map<int, int> kDvdBuffers = {{test::kPstdVideo, 232 * 1024},   {test::kPstdMpegAudio, 4096},
                                        {test::kPstdAc3, 4096},           {test::kPstdLpcm, 8192},
                                        {test::kPstdSubpicture, 52 * 1024}};

std::vector<uint8_t> TitleVobs(const std::string& videoTs, int titleSet) {
    std::vector<uint8_t> all;
    for (int part = 1; part <= 9; ++part) {
        char name[32];
        std::snprintf(name, sizeof name, "/VTS_%02d_%d.VOB", titleSet, part);
        if (!std::filesystem::exists(videoTs + name)) break;
        const auto bytes = test::ReadFileBytes(videoTs + name);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

// Audio frames of a file's first audio stream, as FFmpeg counts them.
int AudioFrames(const std::string& path) {
    const auto r = test::Run("ffprobe -v error -select_streams a:0 -count_frames -show_entries stream=nb_read_frames "
                             "-of default=nw=1:nk=1 " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return std::atoi(r.output.c_str());
}

void ExpectNoBufferFaults(const std::vector<uint8_t>& ps, const std::vector<int>& streams, const std::string& what) {
    const test::CPstdReport report = test::SimulatePstd(ps, kDvdBuffers);
    ASSERT_TRUE(report.error.empty()) << what << ": " << report.error;
    const std::string figures = test::Describe(report);
    std::printf("%s\n%s", what.c_str(), figures.c_str());
    for (const int key : streams) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(report.streams.count(key)) << std::hex << key << "\n" << figures;
        const auto& s = report.streams.at(key);
        EXPECT_GE(s.accessUnits, 5) << figures;
        EXPECT_EQ(s.overflows, 0) << figures;
        EXPECT_EQ(s.underflows, 0) << figures;
        EXPECT_EQ(s.latePackets, 0) << figures;
    }
}

class Pstd : public ::testing::Test {
protected:
    void SetUp() override { LUMIVALE_REQUIRE_PROGRAM("ffmpeg"); }
    std::string Clip(const std::string& name, const std::string& audio, int channels, double seconds = 8,
                     const std::string& picture = "testsrc2=size=720x480:rate=30000/1001") {
        const std::string path = dir / name;
        const auto r = test::Run("ffmpeg -v error -y -f lavfi -i \"" + picture + "\" -f lavfi -i "
                                 "\"sine=frequency=300:sample_rate=48000,aformat=channel_layouts=" +
                                 std::string(channels == 6 ? "5.1" : "stereo") + "\" -t " + std::to_string(seconds) +
                                 " -c:v mpeg4 -q:v 3 " + audio + " " + Quote(path));
        EXPECT_EQ(r.status, 0) << r.output;
        return path;
    }
    TempDir dir;
};

TEST_F(Pstd, OurTitlesKeepEveryDecoderBufferWithinItsSize) {
    struct Case {
        const char* name;
        const char* audio;
        int channels;
        const char* options;
        std::vector<int> streams;
    };
    const Case cases[] = {
        {"Layer II", "-c:a aac", 2, "", {test::kPstdVideo, test::kPstdMpegAudio}},
        // Frames of 2560 bytes, more than half the buffer.
        {"AC-3 at 640 kbit/s passed through", "-c:a ac3 -b:a 640k", 6, "", {test::kPstdVideo, test::kPstdAc3}},
        {"PAL LPCM", "-c:a aac", 2, "--audio lpcm --tv pal", {test::kPstdVideo, test::kPstdLpcm}},
        {"Layer II with subtitles", "-c:a aac", 2, "", {test::kPstdVideo, test::kPstdMpegAudio, test::kPstdSubpicture}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string stem = "clip" + std::to_string(++n);
        const std::string clip = Clip(stem + ".mkv", c.audio, c.channels);
        if (c.streams.size() == 3) {
            std::string srt;
            for (int i = 0; i < 7; ++i)
                srt += std::to_string(i + 1) + "\n00:00:0" + std::to_string(i) + ",100 --> 00:00:0" +
                       std::to_string(i) + ",900\nSubtitle line number " + std::to_string(i + 1) +
                       " with some words\n\n";
            test::WriteFileText(dir / (stem + ".srt"), srt);
        }
        const std::string out = dir / (stem + "-dvd");
        const auto r = test::Run(Quote(test::BuiltProgram("lumivale")) + " video " + c.options + " " + Quote(clip) +
                                 " -o " + Quote(out) + " --yes");
        ASSERT_EQ(r.status, 0) << r.output;
        ExpectNoBufferFaults(TitleVobs(out + "/VIDEO_TS", 1), c.streams, c.name);
    }
}

// Pictures that need few bits leave the multiplexer free to run ahead with
// them; the sound must still reach its small buffer before its time, whatever
// its kind.
TEST_F(Pstd, LowRateTitlesDeliverEverySoundFrameInTime) {
    struct Case {
        const char* name;
        const char* picture;
        const char* audio;
        int channels;
        const char* options;
        int key;
    };
    const Case cases[] = {
        {"PAL LPCM, a black clip",
         "color=c=black:size=720x576:rate=25",
         "-c:a aac", 2, "--audio lpcm --tv pal", test::kPstdLpcm},
        {"NTSC LPCM, colour bars", "smptebars=size=720x480:rate=30000/1001", "-c:a aac", 2, "--audio lpcm",
         test::kPstdLpcm},
        {"NTSC Layer II, colour bars", "smptebars=size=720x480:rate=30000/1001", "-c:a aac", 2, "",
         test::kPstdMpegAudio},
        {"PAL Layer II, a still picture", "color=c=0x204060:size=720x576:rate=25", "-c:a aac", 2, "--tv pal",
         test::kPstdMpegAudio},
        {"NTSC AC-3 at 448 kbit/s, a still picture", "color=c=black:size=720x480:rate=30000/1001",
         "-c:a ac3 -b:a 448k", 6, "", test::kPstdAc3},
        {"PAL AC-3 at 640 kbit/s, colour bars", "smptebars=size=720x576:rate=25", "-c:a ac3 -b:a 640k", 6,
         "--tv pal", test::kPstdAc3},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string stem = "low" + std::to_string(++n);
        const std::string clip = Clip(stem + ".mkv", c.audio, c.channels, 10, c.picture);
        const std::string out = dir / (stem + "-dvd");
        const auto r = test::Run(Quote(test::BuiltProgram("lumivale")) + " video " + c.options + " " + Quote(clip) +
                                 " -o " + Quote(out) + " --yes");
        ASSERT_EQ(r.status, 0) << r.output;
        ExpectNoBufferFaults(TitleVobs(out + "/VIDEO_TS", 1), {test::kPstdVideo, c.key}, c.name);
        // AC-3 is passed through: every frame of the source, the one that
        // begins a few milliseconds before the first picture and the last
        // one included.
        // The disc check holds the sound to the same bounds.
        const auto verify = test::VerifyDvd(out);
        EXPECT_EQ(verify.status, 0) << verify.output;
        if (c.key == test::kPstdAc3) {
            EXPECT_EQ(AudioFrames(out + "/VIDEO_TS/VTS_01_1.VOB"), AudioFrames(clip)) << c.name;
        }
    }
}

// The model is not too strict: FFmpeg's own DVD multiplexer passes it.
TEST_F(Pstd, FfmpegsDvdTargetPassesTheModel) {
    const std::string clip = Clip("src.mkv", "-c:a aac", 2);
    struct Case {
        const char* name;
        const char* audio;
        int key;
    };
    const Case cases[] = {{"ffmpeg AC-3", "-c:a ac3 -b:a 448k", test::kPstdAc3},
                          {"ffmpeg Layer II", "-c:a mp2 -b:a 224k", test::kPstdMpegAudio}};
    for (const auto& c : cases) {
        const std::string vob = dir / "ffmpeg.vob";
        const auto r = test::Run("ffmpeg -v error -y -i " + Quote(clip) + " -target ntsc-dvd " + c.audio + " " +
                                 Quote(vob));
        ASSERT_EQ(r.status, 0) << r.output;
        ExpectNoBufferFaults(test::ReadFileBytes(vob), {test::kPstdVideo, c.key}, c.name);
    }
}

}  // namespace
}  // namespace lumivale
