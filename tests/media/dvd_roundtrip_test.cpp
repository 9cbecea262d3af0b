// A title set written by our own DVD writer from a media file opens again as
// DVD material: length from its IFO, NTSC pictures, its LPCM sound.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "audio/coded_audio.h"
#include "core/dvd_params.h"
#include "dvdvideo/dvd_mplex.h"
#include "media/decoded_pictures.h"
#include "media/decoded_sound.h"
#include "media/media_decoder.h"
#include "media/video_source_tester.h"
#include "mpeg2enc/encoded_video.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

TEST(DvdRoundTrip, OurTitleSetReadsBackThroughTheProgramStreamReader) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                       "sine=frequency=440:sample_rate=44100 -t 3 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
                       Quote(dir / "trip.mp4"));
    ASSERT_EQ(r.status, 0) << r.output;
    std::string folder = dir / "VIDEO_TS";
    std::filesystem::create_directories(folder);
    {
        CMediaDecoder source;
        ASSERT_TRUE(source.Open(dir / "trip.mp4", true)) << MediaProblemName(source.Problem().code);
        CDVDParams params;
        // The last 0 chooses NTSC, so the 25 fps clip is written as 720x480 at 29.97;
        // compressAudio 0 keeps the sound as LPCM, which AudioIsAc3 and the probe output below
        // confirm.
        SetTvFormat(params, 0, 0, 0);
        params.outputFolder = folder;
        params.compressAudio = 0;
        CDecodedPictures pictures(source);
        CDecodedSound sound(source);
        CDVDMplex mux;
        // Range(0, 3) takes the clip's whole 3 s; on failure the writer's error name and detail
        // are printed.
        ASSERT_TRUE(mux.BuildFromVideoFile(0, params, std::make_unique<CEncodedVideo>(pictures),
                                           std::make_unique<CCodedAudio>(sound, false), CVideoTitlePlan::Range(0, 3)))
            << DvdErrorName(mux.Error().code) << " " << mux.Error().detail;
    }

    CVideoSourceTester tester;
    // Probing the IFO resolves to the first VOB of title set 1 and its NTSC rate.
    tester.Probe(folder + "/VIDEO_TS.IFO");
    EXPECT_EQ(tester.path, folder + "/VTS_01_1.VOB");
    EXPECT_NEAR(tester.frameRate, 30000.0 / 1001.0, 1e-9);

    CMediaDecoder back;
    // The target is 25 fps although the disc is NTSC, so pictures come at the target's rate: 3 s ×
    // 25 = 75.
    back.SetTarget(720, 576, 25.0);
    ASSERT_TRUE(back.Open(folder + "/VIDEO_TS.IFO", true)) << MediaProblemName(back.Problem().code);
    EXPECT_TRUE(back.IsProgramStream());
    // The length is the IFO's, as DVD players (and lsdvd) read it.
    EXPECT_NEAR(back.DurationSeconds(), 3.0, 0.25);
    // lsdvd is optional; its "Length: h:m:s" line is turned into seconds, for example 0:00:03.00
    // gives (0·60 + 0)·60 + 3.0 = 3.0.
    if (test::HaveProgram("lsdvd")) {
        auto listing = test::Run("lsdvd " + Quote(dir.Path()));
        size_t at = listing.output.find("Length: ");
        ASSERT_NE(at, std::string::npos) << listing.output;
        int h = 0, m = 0;
        double s = 0;
        ASSERT_EQ(std::sscanf(listing.output.c_str() + at, "Length: %d:%d:%lf", &h, &m, &s), 3);
        EXPECT_NEAR(back.DurationSeconds(), (h * 60 + m) * 60 + s, 0.01);
    }
    EXPECT_EQ(back.SourceWidth(), 720);
    EXPECT_EQ(back.SourceHeight(), 480);
    EXPECT_NEAR(back.SourceFrameRate(), 30000.0 / 1001.0, 1e-6);
    EXPECT_FALSE(back.AudioIsAc3());
    ASSERT_TRUE(back.Run());
    CYUV420Image picture;
    int pictures = 0;
    while (pictures < 200 && back.ReadPicture(picture)) ++pictures;
    EXPECT_NEAR(pictures, 75, 3);
    std::vector<uint8_t> pcm(19200);
    int64_t bytes = 0;
    for (int n; (n = back.ReadPcm(pcm.data(), 19200)) > 0;) bytes += n;
    // 48 kHz, 16-bit stereo is 48000 × 2 × 2 = 192 000 bytes a second, so 3 s is about 576 000
    // bytes.
    EXPECT_NEAR(bytes / 192000.0, 3.0, 0.15);
    back.Stop();

    // A range inside the title: one second from 1 s.
    CMediaDecoder part;
    part.SetTarget(720, 576, 25.0);
    // This time the VOB is opened directly rather than through the IFO; one second at the 25 fps
    // target gives about 25 pictures.
    ASSERT_TRUE(part.Open(folder + "/VTS_01_1.VOB", true));
    ASSERT_TRUE(part.Seek(1.0, 1.0));
    ASSERT_TRUE(part.Run());
    pictures = 0;
    while (pictures < 200 && part.ReadPicture(picture)) ++pictures;
    EXPECT_NEAR(pictures, 25, 2);

    // The probe command takes the DVD folder itself.
    auto probe = test::Run(Quote(test::BuiltProgram("lumivale")) + " probe " + Quote(dir.Path()));
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("Picture: 720x480, 29.970 frames per second"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("Audio: PCM (48000 Hz, 2 channels)"), std::string::npos) << probe.output;
}

}  // namespace
}  // namespace lumivale
