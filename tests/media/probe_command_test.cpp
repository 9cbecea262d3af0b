// `lumivale probe` end to end on files made with FFmpeg.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lumivale
