// `lumivale slideshow` end to end: photos of every kind, music and a
// narration in, a DVD folder out, read back with lsdvd, ffprobe and ffmpeg;
// and a saved project as a source of `lumivale video`.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::TempDir;

constexpr double kNtscRate = 30000.0 / 1001.0;

std::string Lumivale() { return Quote(test::BuiltProgram("lumivale")); }

void Make(const std::string& commandLine) {
    const auto r = test::Run(commandLine);
    ASSERT_EQ(r.status, 0) << commandLine << "\n" << r.output;
}

// A JPEG with an APP1 Exif segment carrying `orientation` (little-endian TIFF).
std::vector<uint8_t> WithExifOrientation(const std::vector<uint8_t>& jpeg, int orientation) {
    const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                            uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
    const size_t length = 2 + 6 + sizeof tiff;
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    for (uint8_t b : tiff) out.push_back(b);
    for (size_t i = 2; i < jpeg.size(); ++i) out.push_back(jpeg[i]);  // after SOI
    return out;
}

// Photos of mixed sizes and formats, and one file that is no picture.
std::vector<std::string> MakePhotos(const TempDir& dir) {
    const std::string f = "ffmpeg -v error -y -f lavfi -i ";
    Make(f + "testsrc=size=800x600 -frames:v 1 " + Quote(dir / "plain.jpg"));
    test::WriteFileBytes(dir / "p1 turned.jpg", WithExifOrientation(test::ReadFileBytes(dir / "plain.jpg"), 6));
    Make(f + "mandelbrot=size=1024x768 -frames:v 1 " + Quote(dir / "p2.png"));
    Make(f + "smptebars=size=640x480 -frames:v 1 " + Quote(dir / "p3.bmp"));
    Make(f + "rgbtestsrc=size=300x900 -frames:v 1 " + Quote(dir / "p4.tiff"));
    Make(f + "testsrc2=size=500x500 -frames:v 1 " + Quote(dir / "p5.gif"));
    test::WriteFileText(dir / "p6 broken.jpg", "this is not a picture");
    return {dir / "p1 turned.jpg", dir / "p2.png", dir / "p3.bmp", dir / "p4.tiff", dir / "p5.gif",
            dir / "p6 broken.jpg"};
}

struct Title {
    double length = 0;
    std::vector<double> chapters;
};

std::vector<Title> ReadTitles(const std::string& dvdFolder) {
    const auto checked = test::VerifyDvd(dvdFolder);
    EXPECT_EQ(checked.status, 0) << checked.output;
    const auto r = test::Run("lsdvd -c " + Quote(dvdFolder) + " 2>/dev/null");
    std::vector<Title> titles;
    const std::regex line(R"((Title|Chapter): \d+, Length: (\d+):(\d+):([\d.]+))");
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it) {
        const auto& m = *it;
        const double t = std::stoi(m[2]) * 3600 + std::stoi(m[3]) * 60 + std::stod(m[4]);
        if (m[1] == "Title")
            titles.push_back({t, {}});
        else if (!titles.empty())
            titles.back().chapters.push_back(t);
    }
    return titles;
}

// The start time of the first stream of a kind ("v" or "a"), from ffprobe.
double StartTime(const std::string& vob, const char* kind) {
    const auto r = test::Run(std::string("ffprobe -v error -select_streams ") + kind +
                             ":0 -show_entries stream=start_time -of csv=p=0 " + Quote(vob));
    return std::atof(r.output.c_str());
}

int VideoFrames(const std::string& vob) {
    const auto r = test::Run("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                             "stream=nb_read_packets -of csv=p=0 " + Quote(vob));
    return std::atoi(r.output.c_str());
}

// Brightest luma of each decoded picture with the given numbers.
std::vector<int> PeakLuma(const TempDir& dir, const std::string& vob, const std::vector<int>& pictures, int width,
                             int height) {
    std::string select;
    for (int n : pictures) {
        if (!select.empty()) select += '+';
        select += "eq(n\\,";
        select += std::to_string(n);
        select += ')';
    }
    const std::string raw = dir / "pictures.gray";
    Make("ffmpeg -v error -y -i " + Quote(vob) + " -map 0:v -vf select='" + select +
         "' -vsync 0 -f rawvideo -pix_fmt gray " + Quote(raw));
    const auto bytes = test::ReadFileBytes(raw);
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<int> peaks;
    for (size_t off = 0; off + size <= bytes.size(); off += size) {
        int peak = 0;
        for (size_t i = 0; i < size; ++i) peak = std::max(peak, static_cast<int>(bytes[off + i]));
        peaks.push_back(peak);
    }
    return peaks;
}

// The time of the first sample louder than `threshold` in the decoded sound.
double LoudOnset(const TempDir& dir, const std::string& vob, int threshold) {
    const std::string raw = dir / "sound.s16";
    Make("ffmpeg -v error -y -i " + Quote(vob) + " -map 0:a -ac 1 -ar 48000 -f s16le " + Quote(raw));
    const auto bytes = test::ReadFileBytes(raw);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int v = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (std::abs(v) > threshold) return static_cast<double>(i / 2) / 48000.0;
    }
    return -1;
}

TEST(SlideShowCommand, PhotosMusicAndNarrationBecomeOneTitle) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    TempDir dir;
    const auto photos = MakePhotos(dir);
    // Quiet music under the whole show; the narration starts with a loud beep.
    Make("ffmpeg -v error -y -f lavfi -i sine=frequency=300:duration=150 -af volume=0.1 -ac 2 " +
         Quote(dir / "music.wav"));
    Make("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:duration=0.5 -af apad=whole_dur=3 -ar 22050 " +
         Quote(dir / "voice.wav"));

    std::string photoArgs;
    for (const auto& p : photos) photoArgs += " " + Quote(p);
    const std::string dvd = dir / "dvd";
    const auto r = test::Run(Lumivale() + " slideshow --photos" + photoArgs + " --music " + Quote(dir / "music.wav") +
                             " --narration " + Quote(photos[2] + "=" + dir / "voice.wav") + " --show 20 -o " +
                             Quote(dvd) + " --save-project " + Quote(dir / "big show.qxs"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("p6 broken.jpg cannot be read"), std::string::npos) << r.output;

    // 20 s + 2 s at 29.97: 599 + 59 pictures a slide, then 5 black ones.
    const int slideFrames = 658;
    const int frames = 6 * slideFrames + 5;
    const std::string vob = dvd + "/VIDEO_TS/VTS_01_1.VOB";
    EXPECT_EQ(VideoFrames(vob), frames);

    const auto titles = ReadTitles(dvd);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NEAR(titles[0].length, frames / kNtscRate, 0.1);
    ASSERT_EQ(titles[0].chapters.size(), 2u);
    EXPECT_NEAR(titles[0].chapters[0], 120.0, 0.6);  // chapters start on a group of pictures

    const auto decode = test::Run("ffmpeg -v error -xerror -i " + Quote(vob) + " -f null - 2>&1");
    EXPECT_EQ(decode.status, 0) << decode.output;
    EXPECT_EQ(decode.output, "");

    // The middle of every slide: the unreadable photo's is black, the others are not.
    std::vector<int> middles;
    for (int i = 0; i < 6; ++i) middles.push_back(i * slideFrames + 300);
    const auto luma = PeakLuma(dir, vob, middles, 720, 480);
    ASSERT_EQ(luma.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_GT(luma[static_cast<size_t>(i)], 100) << "slide " << i + 1;
    EXPECT_LT(luma[5], 24);

    // The beep starts with the third slide's first picture, within one picture.
    const double slideTime = StartTime(vob, "v") + 2 * slideFrames / kNtscRate;
    const double onset = StartTime(vob, "a") + LoudOnset(dir, vob, 2000);
    EXPECT_NEAR(onset, slideTime, 1.0 / kNtscRate);

    // The saved project lists the show as built, with full paths.
    const std::string project = test::ReadFileText(dir / "big show.qxs");
    EXPECT_NE(project.find("PhotoCount=6\nMusicCount=1\n"), std::string::npos) << project;
    EXPECT_NE(project.find("WavePath=" + dir / "voice.wav" + "\nShowingTime=20\n"), std::string::npos) << project;

    // Another build into the folder is refused without --yes and leaves it alone.
    const auto size = fs::file_size(vob);
    const auto again = test::Run(Lumivale() + " slideshow " + Quote(dir / "big show.qxs") + " -o " + Quote(dvd));
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("A DVD Video already exists"), std::string::npos) << again.output;
    EXPECT_EQ(fs::file_size(vob), size);
}

TEST(SlideShowCommand, AProjectIsATitleOfLumivaleVideo) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    TempDir dir;
    const auto photos = MakePhotos(dir);
    // A project only: no DVD folder is made.
    const std::string project = dir / "short show.qxs";
    auto r = test::Run(Lumivale() + " slideshow --photos " + Quote(photos[0]) + " " + Quote(photos[1]) +
                       " --show 2 --transition-time 1 --transition Blend --motion none --save-project " +
                       Quote(project));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(test::ReadFileText(project).find("KenBurns=None\nTransitionType=Blend\n"), std::string::npos);

    Make("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=300 -t 3 "
         "-c:v mpeg4 -c:a aac -ar 48000 -ac 2 " + Quote(dir / "clip.mp4"));
    const std::string dvd = dir / "dvd";
    r = test::Run(Lumivale() + " video " + Quote(dir / "clip.mp4") + " " + Quote(project) + " -o " + Quote(dvd));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto titles = ReadTitles(dvd);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_NEAR(titles[0].length, 3.0, 0.5);
    EXPECT_NEAR(titles[1].length, (2 * (59 + 29) + 5) / kNtscRate, 0.5);
    EXPECT_EQ(VideoFrames(dvd + "/VIDEO_TS/VTS_02_1.VOB"), 2 * (59 + 29) + 5);

    // A range makes no sense for a show.
    r = test::Run(Lumivale() + " video " + Quote(project + "@0:01-0:02") + " -o " + Quote(dir / "dvd2"));
    EXPECT_EQ(r.status, 2) << r.output;
}

// A narration longer than its slide's show time raises it; the sync then
// spreads what the music leaves over the other slides.
TEST(SlideShowCommand, NarrationAndSyncSetTheShowTimes) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    Make("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 " + Quote(dir / "a.jpg"));
    Make("ffmpeg -v error -y -f lavfi -i sine=duration=20 " + Quote(dir / "music.wav"));
    Make("ffmpeg -v error -y -f lavfi -i sine=duration=3.6 " + Quote(dir / "voice.wav"));
    const std::string a = Quote(dir / "a.jpg");
    const std::string project = dir / "synced.qxs";
    const auto r = test::Run(Lumivale() + " slideshow --photos " + a + " " + a + " " + a + " --show 2 --transition-time 1" +
                             " --music " + Quote(dir / "music.wav") + " --narration 1=" + Quote(dir / "voice.wav") +
                             " --sync-to-music --save-project " + Quote(project));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("the showing time is now 3 seconds"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Now the slide show is synced with the background music."), std::string::npos);
    // 20 s of music - (3 + 1) narrated - 1 - 1 transitions = 14 s for two free slides.
    const std::string text = test::ReadFileText(project);
    std::vector<std::string> shows;
    const std::regex show(R"(ShowingTime=(\d+))");
    for (std::sregex_iterator it(text.begin(), text.end(), show), end; it != end; ++it) shows.push_back((*it)[1]);
    EXPECT_EQ(shows, (std::vector<std::string>{"3", "7", "7"})) << text;
    EXPECT_FALSE(fs::exists(dir / "dvd"));
}

// A project naming a folder or a device where a photo belongs: each such
// photo becomes a black slide with a warning, read without end or crash,
// whether the project is built alone or as a source among videos. A project
// that is a device is refused.
TEST(SlideShowCommand, PhotosThatAreNoFilesBecomeBlackSlides) {
    TempDir dir;
    Make("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 " + Quote(dir / "a.jpg"));
    const std::string project = dir / "show.qxs";
    test::WriteFileText(project, "[General]\nID=QXPhotoShow\nPhotoCount=3\nMusicCount=0\n\n"
                                 "[Photo1]\nPath=" + dir.Path() + "\nShowingTime=2\nTransitionTime=1\n\n"
                                 "[Photo2]\nPath=/dev/zero\nShowingTime=2\nTransitionTime=1\n\n"
                                 "[Photo3]\nPath=" + (dir / "a.jpg") + "\nShowingTime=2\nTransitionTime=1\n");
    Make("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -t 2 " + Quote(dir / "clip.mp4"));
    auto r = test::Run("timeout 120 " + Lumivale() + " slideshow " + Quote(project) + " -y -o " + Quote(dir / "dvd"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("The photo " + dir.Path() + " cannot be read; its slide will be black."),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find("The photo /dev/zero cannot be read"), std::string::npos) << r.output;
    r = test::Run("timeout 120 " + Lumivale() + " video " + Quote(dir / "clip.mp4") + " " + Quote(project) +
                  " -y -o " + Quote(dir / "dvd"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(dir / "dvd/VIDEO_TS/VTS_02_1.VOB")) << r.output;
    // A count above the sections present gives black slides for the
    // missing ones, as files of other programs expect, and says so; a count
    // above what a show can hold is damage and makes no extra slides.
    std::string claim = test::ReadFileText(project);
    claim.replace(claim.find("PhotoCount=3"), 12, "PhotoCount=5");
    test::WriteFileText(dir / "claim.qxs", claim);
    r = test::Run("timeout 120 " + Lumivale() + " slideshow " + Quote(dir / "claim.qxs") + " -y -o " +
                  Quote(dir / "dvd3"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Slide show: 5 photos"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("counts 5 photos, but 2 of them are missing"), std::string::npos) << r.output;
    claim.replace(claim.find("PhotoCount=5"), 12, "PhotoCount=801");
    test::WriteFileText(dir / "claim.qxs", claim);
    r = test::Run("timeout 120 " + Lumivale() + " slideshow " + Quote(dir / "claim.qxs") + " -y -o " +
                  Quote(dir / "dvd3"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Slide show: 3 photos"), std::string::npos) << r.output;

    r = test::Run("timeout 60 " + Lumivale() + " slideshow /dev/zero -y -o " + Quote(dir / "dvd2"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Unable to open the slide-show project /dev/zero"), std::string::npos) << r.output;
}

TEST(SlideShowCommand, MistakesAreNamedAndNothingIsBuilt) {
    TempDir dir;
    test::WriteFileText(dir / "voice.wav", "");
    test::WriteFileText(dir / "other.qxs", "[General]\nID=SomethingElse\n");
    Make("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 " + Quote(dir / "a.jpg"));
    const std::string a = Quote(dir / "a.jpg");
    const std::string out = " -o " + Quote(dir / "dvd");
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {out, 2, "No photos"},
        {"--photos " + a, 2, "Nothing to do"},
        {"--photos " + Quote(dir / "missing.jpg") + out, 1, "Unable to open the file " + dir / "missing.jpg"},
        {"--photos " + a + " --transition Nope" + out, 2, "SwinOut"},
        {"--photos " + a + " --motion Nope" + out, 2, "ZoomOut from LowerRight"},
        {Quote(dir / "other.qxs") + out, 1, "is not a Lumivale slide-show project"},
        {"--photos " + a + " --narration 2=" + Quote(dir / "voice.wav") + out, 2, "PHOTO=WAV"},
        {"--photos " + a + " --narration 1=" + Quote(dir / "voice.wav") + out, 1, "has no sound"},
        {"--photos " + a + " --music " + Quote(dir / "a.jpg") + out, 1, "has no sound"},
    };
    for (const Case& c : cases) {
        const auto r = test::Run(Lumivale() + " slideshow " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_FALSE(fs::exists(dir / "dvd")) << c.args;
    }
}

}  // namespace
}  // namespace lumivale
