// A whole slide-show title: photos and music through CSlidePictures and
// CSlideSound coded by CCodedAudio into a VIDEO_TS folder, read back with lsdvd and decoded by
// ffmpeg.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "audio/coded_audio.h"
#include "core/dvd_params.h"
#include "dvdvideo/dvd_mplex.h"
#include "mpeg2enc/encoded_video.h"
#include "slideshow/photo_slide_source.h"
#include "slideshow/slide_pictures.h"
#include "slideshow/slide_sound.h"
#include "tests/common/ffmpeg_pictures.h"

namespace lumivale {
namespace {

using test::Quote;

using test::TempDir;

// The title's length as lsdvd prints it ("Length: 00:00:04.470").
double LsdvdSeconds(const std::string& out) {
    std::smatch m;
    // The groups capture hours, minutes and fractional seconds. If no match is found, -1 is
    // returned, which then fails the EXPECT_NEAR below.
    if (!std::regex_search(out, m, std::regex(R"(Length: (\d+):(\d+):(\d+\.\d+))"))) return -1;
    return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stod(m[3]);
}

TEST(SlideShowBuild, ThreePhotosWithMusicMakeAPlayableTitle) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    TempDir dir;
    ASSERT_TRUE(test::MakePicture("testsrc2=size=320x240", dir / "1.jpg"));
    ASSERT_TRUE(test::MakePicture("mandelbrot=size=240x320", dir / "2.jpg"));
    ASSERT_TRUE(test::MakePicture("smptebars=size=400x200", dir / "3.png"));
    // Three seconds of 440 Hz mono tone at 44.1 kHz serves as the music.
    ASSERT_TRUE(test::Ffmpeg("-f lavfi -i sine=frequency=440:duration=3 -ar 44100 -ac 1 " + Quote(dir / "music.wav")));

    struct Case {
        const char* name;
        bool music, compressed;
    } cases[] = {{"music-mp2", true, true}, {"silent-lpcm", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir / c.name;
        std::filesystem::create_directories(folder);
        CDVDParams params;
        SetTvFormat(params, 2, 0, 0);  // 352 x 240 NTSC
        params.outputFolder = folder;
        params.compressAudio = c.compressed ? 1 : 0;
        params.videoBitRate = 3000000.0;

        CPhotoSlideSource src;
        src.Setup(params.width, params.height, params.frameRate);
        src.AddPhoto(dir / "1.jpg", 1000, 500, kBlend, kZoomIn);
        src.AddPhoto(dir / "2.jpg", 1000, 500, kTransitionAuto, kPanLeft);
        src.AddPhoto(dir / "3.png", 1000, 500, kFadeInOut, kPanZoomAuto);
        if (c.music) src.AddMusic(dir / "music.wav");
        src.BuildAudioTimeline();
        src.SetCompressed(c.compressed);
        const double seconds = (src.TotalFrames() + 5) / params.frameRate;

        CSlidePictures pictures(src);
        CSlideSound sound(src);
        // The mux is declared after pictures and sound, so it is destroyed before them.
        CDVDMplex mux;
        ASSERT_TRUE(mux.BuildFromSlideShow(0, params, std::make_unique<CEncodedVideo>(pictures),
                                           std::make_unique<CCodedAudio>(sound, src.Compressed()), int(seconds + 1)))
            << DvdErrorName(mux.Error().code) << " " << mux.Error().detail;

        // -a makes lsdvd also list the audio streams with their Format.
        const test::CommandResult ls = test::Run("lsdvd -a " + Quote(folder));
        ASSERT_EQ(ls.status, 0) << ls.output;
        // The title lasts exactly as long as its pictures.
        const double listed = LsdvdSeconds(ls.output);
        EXPECT_NEAR(listed, seconds, 0.1) << ls.output;
        EXPECT_NE(ls.output.find(c.compressed ? "Format: mpeg1" : "Format: lpcm"), std::string::npos) << ls.output;

        const std::string vob = folder + "/VTS_01_1.VOB";
        // -xerror stops ffmpeg at the first decoding error. With -v error and stderr joined to
        // stdout, an empty output means no error was reported.
        const test::CommandResult dec = test::Run("ffmpeg -v error -xerror -nostdin -i " + Quote(vob) + " -f null - 2>&1");
        EXPECT_EQ(dec.status, 0) << dec.output;
        EXPECT_EQ(dec.output, "");
        // ffprobe decodes the first video stream and prints how many frames it read.
        const test::CommandResult frames = test::Run(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
            Quote(vob));
        EXPECT_EQ(std::atoi(frames.output.c_str()), src.TotalFrames() + 5) << frames.output;
    }
}

}  // namespace
}  // namespace lumivale
