// `lumivale video` end to end: real clips in, a DVD folder out, read back
// with lsdvd and ffmpeg.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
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

std::string Lumivale() { return Quote(test::BuiltProgram("lumivale")); }

// A clip of `seconds` made with ffmpeg's test sources.
std::string MakeClip(const TempDir& dir, const std::string& name, double seconds, const std::string& audioCodec = "aac",
                     int channels = 2) {
    const std::string path = dir / name;
    const auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                       "sine=frequency=300:sample_rate=44100 -t " + std::to_string(seconds) +
                       " -c:v mpeg4 -q:v 5 -c:a " + audioCodec + " -ar 48000 -ac " + std::to_string(channels) + " " +
                       Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

struct TitleInfo {
    double length;
    int chapters;
    std::string format;
    std::string aspect;
    std::string audio;
    int channels;
};

std::vector<TitleInfo> ListTitles(const std::string& dvdFolder) {
    const auto checked = test::VerifyDvd(dvdFolder);
    EXPECT_EQ(checked.status, 0) << checked.output;
    const auto r = test::Run("lsdvd -v -a " + Quote(dvdFolder) + " 2>/dev/null");
    std::vector<TitleInfo> titles;
    const std::regex title(R"(Title: (\d+), Length: (\d+):(\d+):([\d.]+) Chapters: (\d+))");
    const std::regex video(R"(Format: (\w+), Aspect ratio: ([\d/]+))");
    const std::regex audio(R"(Audio: 1, Language: .*?Format: (\w+),.*?Channels: (\d+))");
    std::smatch m;
    std::string rest = r.output;
    size_t pos = 0;
    while (true) {
        const auto at = rest.find("Title: ", pos);
        if (at == std::string::npos) break;
        const auto next = rest.find("\nTitle: ", at + 1);
        const std::string block = rest.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (std::regex_search(block, m, title)) {
            TitleInfo t{};
            t.length = std::stoi(m[2]) * 3600 + std::stoi(m[3]) * 60 + std::stod(m[4]);
            t.chapters = std::stoi(m[5]);
            if (std::regex_search(block, m, video)) {
                t.format = m[1];
                t.aspect = m[2];
            }
            if (std::regex_search(block, m, audio)) {
                t.audio = m[1];
                t.channels = std::stoi(m[2]);
            }
            titles.push_back(t);
        }
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return titles;
}

class VideoCommand : public ::testing::Test {
protected:
    void SetUp() override {
        LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
        LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    }
    TempDir dir;
};

TEST_F(VideoCommand, SourcesOfEachKindBecomeTitles) {
    const std::string aac = MakeClip(dir, "a.mp4", 4);
    const std::string ac3 = MakeClip(dir, "b.mkv", 3, "ac3", 6);
    const std::string out = dir / "DVD";
    auto r = test::Run(Lumivale() + " video " + Quote(aac) + " " + Quote(ac3) + " " + Quote(aac + "@1-3") +
                 " --tv pal --aspect 4:3 -o " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_directory(out + "/AUDIO_TS"));

    const auto titles = ListTitles(out);
    ASSERT_EQ(titles.size(), 3u);
    const double lengths[] = {4, 3, 2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(titles[i].length, lengths[i], 0.5) << "title " << i + 1;
        EXPECT_EQ(titles[i].chapters, 1);
        EXPECT_EQ(titles[i].format, "PAL");
        EXPECT_EQ(titles[i].aspect, "4/3");
    }
    EXPECT_EQ(titles[0].audio, "mpeg1");
    EXPECT_EQ(titles[1].audio, "ac3");
    EXPECT_EQ(titles[1].channels, 6);

    for (int t = 1; t <= 3; ++t) {
        char vob[32];
        std::snprintf(vob, sizeof vob, "/VIDEO_TS/VTS_%02d_1.VOB", t);
        auto decode = test::Run("ffmpeg -v error -xerror -i " + Quote(out + vob) + " -f null -");
        EXPECT_EQ(decode.status, 0) << vob << ": " << decode.output;
    }
}

// A picture that does not change codes to P pictures of a few bytes, many of
// which end in the title's last packet: the title still lasts until the last
// of them has been shown (120 pictures at 29.97 a second: 4.004 s).
TEST_F(VideoCommand, ATitleEndingInTinyPicturesLastsToItsLastPicture) {
    const std::string still = dir / "still.mkv";
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i color=c=gray:size=720x480:rate=30000/1001:d=4.004 -c:v mpeg4 "
                       "-q:v 2 " + Quote(still));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string out = dir / "DVD";
    r = test::Run(Lumivale() + " video " + Quote(still) + " -o " + Quote(out) + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto frames = test::Run("ffprobe -v error -count_frames -select_streams v -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 " + Quote(out + "/VIDEO_TS/VTS_01_1.VOB"));
    ASSERT_EQ(std::stoi(frames.output), 120) << frames.output;
    const auto titles = ListTitles(out);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NEAR(titles[0].length, 120 * 1001 / 30000.0, 0.034);
}

TEST_F(VideoCommand, EveryInputKindBecomesATitle) {
    struct Input {
        const char* name;
        const char* make;  // ffmpeg arguments after the inputs
        double seconds;
        const char* audio;
    } inputs[] = {
        {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac", 2, "mpeg1"},
        {"mjpeg.avi", "-c:v mjpeg -c:a pcm_s16le", 2, "mpeg1"},
        {"dv.avi", "-s 720x480 -r 30000/1001 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ar 48000", 2, "mpeg1"},
        {"wmv.wmv", "-c:v wmv2 -c:a wmav2", 2, "mpeg1"},
        {"mov.mov", "-c:v mpeg4 -c:a aac", 2, "mpeg1"},
        {"ps.mpg", "-f vob -c:v mpeg2video -c:a ac3 -ar 48000 -ac 6", 2, "ac3"},
        {"tone.mp3", "-vn -c:a libmp3lame", 2, "mpeg1"},
        {"mono8.wav", "-vn -c:a pcm_u8 -ac 1 -ar 22050", 2, "mpeg1"},
    };
    std::string sources;
    for (const auto& in : inputs) {
        const std::string path = dir / in.name;
        const auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                                 "sine=frequency=500:sample_rate=44100 -t " + std::to_string(in.seconds) + " " +
                                 in.make + " " + Quote(path));
        ASSERT_EQ(r.status, 0) << in.name << ": " << r.output;
        sources.append(" ").append(Quote(path));
    }
    const auto still = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480 -frames:v 1 " +
                                 Quote(dir / "still.jpg"));
    ASSERT_EQ(still.status, 0) << still.output;
    sources.append(" ").append(Quote(dir / "still.jpg"));

    const std::string out = dir / "DVD";
    const auto r = test::Run(Lumivale() + " video" + sources + " -o " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto titles = ListTitles(out);
    ASSERT_EQ(titles.size(), std::size(inputs) + 1);
    for (size_t i = 0; i < std::size(inputs); ++i) {
        EXPECT_NEAR(titles[i].length, inputs[i].seconds, 0.5) << inputs[i].name;
        EXPECT_EQ(titles[i].audio, inputs[i].audio) << inputs[i].name;
        EXPECT_EQ(titles[i].format, "NTSC") << inputs[i].name;
    }
    EXPECT_NEAR(titles.back().length, 11.0, 0.5);  // a still: fade in, hold, fade out
    for (size_t t = 1; t <= titles.size(); ++t) {
        char vob[32];
        std::snprintf(vob, sizeof vob, "/VIDEO_TS/VTS_%02zu_1.VOB", t);
        const auto decode = test::Run("ffmpeg -v error -xerror -i " + Quote(out + vob) + " -f null -");
        EXPECT_EQ(decode.status, 0) << vob << ": " << decode.output;
    }
}

// Times (seconds) where a signal rises above a threshold, at least 0.5 s apart.
std::vector<double> Onsets(const std::vector<double>& level, double rate, double threshold) {
    std::vector<double> times;
    for (size_t i = 0; i < level.size(); ++i) {
        const double t = double(i) / rate;
        if (level[i] > threshold && (times.empty() || t - times.back() > 0.5)) times.push_back(t);
    }
    return times;
}

double StreamStart(const std::string& file, const char* stream) {
    const auto r = test::Run(std::string("ffprobe -v error -select_streams ") + stream +
                             " -show_entries stream=start_time -of csv=p=0 " + Quote(file));
    return std::atof(r.output.c_str());
}

// Each flash with the beep nearest to it, on the output's own clock; the
// pairs must agree within one picture.
void ExpectFlashesAndBeepsTogether(const TempDir& dir, const std::string& vob, int minimumPairs) {
    const std::string gray = dir / "gray.raw", pcm = dir / "pcm.raw";
    ASSERT_EQ(test::Run("ffmpeg -v error -y -i " + Quote(vob) + " -map 0:v -vf scale=8:8,format=gray -f rawvideo " +
                        Quote(gray)).status, 0);
    ASSERT_EQ(test::Run("ffmpeg -v error -y -i " + Quote(vob) + " -map 0:a -ac 1 -f s16le " + Quote(pcm)).status, 0);
    const auto g = test::ReadFileBytes(gray);
    std::vector<double> luma;
    for (size_t i = 0; i + 64 <= g.size(); i += 64) {
        double sum = 0;
        for (size_t j = 0; j < 64; ++j) sum += g[i + j];
        luma.push_back(sum / 64);
    }
    const auto a = test::ReadFileBytes(pcm);
    std::vector<double> loud;
    for (size_t i = 0; i + 1 < a.size(); i += 2) loud.push_back(std::abs(double(int16_t(a[i] | a[i + 1] << 8))));

    const double fps = 30000.0 / 1001.0;
    std::vector<double> flashes = Onsets(luma, fps, 128);
    std::vector<double> beeps = Onsets(loud, 48000.0, 8000);
    const double vStart = StreamStart(vob, "v:0"), aStart = StreamStart(vob, "a:0");
    for (double& t : flashes) t += vStart;
    for (double& t : beeps) t += aStart;
    int pairs = 0;
    for (const double flash : flashes) {
        double nearest = 1e9;
        for (const double beep : beeps)
            if (std::abs(beep - flash) < std::abs(nearest - flash)) nearest = beep;
        if (std::abs(nearest - flash) > 0.5) continue;  // its beep lies outside the sound
        ++pairs;
        EXPECT_NEAR(nearest, flash, 1.0 / fps) << "flash at " << flash << " s";
    }
    EXPECT_GE(pairs, minimumPairs) << flashes.size() << " flashes, " << beeps.size() << " beeps";
}

TEST_F(VideoCommand, FlashAndBeepStayTogether) {
    // A white flash (one picture) and a beep at the same instant, 0.2 s past
    // every second of the source's clock. The streams start together, or one
    // later than the other (as in camera files and cut recordings); the
    // later start is a whole number of source pictures.
    struct Case {
        const char* name;
        const char* videoStart;  // seconds
        const char* audioStart;
        const char* range;
        const char* audio;
        int pairs;
    } cases[] = {
        {"together", "0", "0", "", "flac", 5},
        {"sound 0.6 s later", "0", "0.6", "", "flac", 5},
        {"pictures 0.6 s later", "0.6", "0", "", "flac", 5},
        {"AC-3 sound 0.8 s later", "0", "0.8", "", "ac3", 5},
        {"AC-3 sound, pictures 0.8 s later", "0.8", "0", "", "ac3", 5},
        {"a range of a file whose sound starts later", "0", "0.6", "@1-5", "flac", 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = dir / ("sync" + std::to_string(++n) + ".mkv");
        const std::string v = c.videoStart, a = c.audioStart;
        auto made = test::Run(
            "ffmpeg -v error -y -itsoffset " + v + " -f lavfi -i \"color=c=black:size=320x240:rate=25,"
            "drawbox=enable='between(mod(t+" + v + "\\,1)\\,0.19\\,0.23)':color=white:t=fill\" -itsoffset " + a +
            " -f lavfi -i \"aevalsrc='if(between(mod(t+" + a + "\\,1)\\,0.2\\,0.24)\\,0.8*sin(2*PI*1000*t)\\,0)'"
            ":s=48000\" -t 6.5 -c:v mpeg4 -q:v 3 -c:a " + c.audio + " " + Quote(clip));
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string out = dir / "DVD";
        const auto r = test::Run(Lumivale() + " video -y " + Quote(clip + c.range) + " -o " + Quote(out));
        ASSERT_EQ(r.status, 0) << r.output;
        ExpectFlashesAndBeepsTogether(dir, out + "/VIDEO_TS/VTS_01_1.VOB", c.pairs);
    }
}

// At one field's height an interlaced source gives one field a picture:
// both fields in so few rows would comb on every movement. FFmpeg's idet
// filter judges the output pictures by their content.
TEST_F(VideoCommand, LowResolutionOfAnInterlacedSourceHasNoCombing) {
    struct Case {
        const char* name;
        const char* size;
        const char* rate;
        const char* tv;
    } cases[] = {
        {"1080i to PAL 352x288", "1920x1080", "50", "pal"},
        {"480i to NTSC 352x240", "720x480", "60000/1001", "ntsc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = dir / "interlaced.ts";
        // Fields from pictures a field period apart, as a camera makes them.
        auto r = test::Run(std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=") + c.size + ":rate=" + c.rate +
                           " -vf tinterlace=mode=interleave_top,setfield=tff -t 2 -c:v mpeg2video -b:v 15M "
                           "-flags +ilme+ildct -top 1 -an " + Quote(clip));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string out = dir / "DVD";
        r = test::Run(Lumivale() + " video -y --resolution low --tv " + c.tv + " " + Quote(clip) + " -o " + Quote(out));
        ASSERT_EQ(r.status, 0) << r.output;
        r = test::Run("ffmpeg -hide_banner -i " + Quote(out + "/VIDEO_TS/VTS_01_1.VOB") + " -vf idet -an -f null - 2>&1");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m,
                                      std::regex(R"(Multi frame detection: TFF: *(\d+) BFF: *(\d+) Progressive: *(\d+))")))
            << r.output;
        const int combed = std::stoi(m[1]) + std::stoi(m[2]), progressive = std::stoi(m[3]);
        EXPECT_GT(progressive, 30);
        EXPECT_LE(combed, progressive / 20) << combed << " combed pictures of " << combed + progressive;
    }
}

// A DVD folder we made is a source: each of its titles becomes a title, or
// the one --title names, however the folder is named.
TEST_F(VideoCommand, ADvdFolderGivesItsTitles) {
    const std::string source = dir / "SourceDVD";
    ASSERT_EQ(test::Run(Lumivale() + " video -y " + Quote(MakeClip(dir, "a.mp4", 3)) + " " +
                        Quote(MakeClip(dir, "b.mp4", 5)) + " -o " + Quote(source)).status, 0);
    struct Case {
        std::string source;
        std::string options;
        std::vector<double> lengths;
    } cases[] = {
        {source, "", {3, 5}},
        {source + "/VIDEO_TS", "", {3, 5}},
        {source + "/VIDEO_TS/VIDEO_TS.IFO", "", {3, 5}},
        {source + "/VIDEO_TS", "--title 2", {5}},
        {source + "/VIDEO_TS@1-3", "--title 2", {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + c.options);
        const std::string out = dir / "Copy";
        const auto r = test::Run(Lumivale() + " video -y " + c.options + " " + Quote(c.source) + " -o " + Quote(out));
        ASSERT_EQ(r.status, 0) << r.output;
        const auto titles = ListTitles(out);
        ASSERT_EQ(titles.size(), c.lengths.size());
        for (size_t i = 0; i < titles.size(); ++i) EXPECT_NEAR(titles[i].length, c.lengths[i], 0.2) << i;
    }
    // No such title, and a range over several titles.
    auto r = test::Run(Lumivale() + " video -y --title 3 " + Quote(source) + " -o " + Quote(dir / "X"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("has no title 3; its titles are 1 to 2"), std::string::npos) << r.output;
    r = test::Run(Lumivale() + " video -y " + Quote(source + "@1-2") + " -o " + Quote(dir / "X"));
    EXPECT_EQ(r.status, 2) << r.output;
}

TEST_F(VideoCommand, SubtitleBesideASourceIsTakenUnlessRefused) {
    const std::string clip = MakeClip(dir, "talk.mp4", 3);
    test::WriteFileText(dir / "talk.srt", "1\n00:00:00,500 --> 00:00:02,000\nHello there\n\n");
    const std::string out = dir / "DVD";
    auto r = test::Run(Lumivale() + " video " + Quote(clip) + " -o " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("talk.srt"), std::string::npos) << r.output;
    EXPECT_NE(test::Run("lsdvd " + Quote(out) + " 2>/dev/null").output.find("Subpictures: 01"), std::string::npos);
    const auto probe = test::Run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                 Quote(out + "/VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_NE(probe.output.find("dvd_subtitle"), std::string::npos) << probe.output;

    r = test::Run(Lumivale() + " video -y --no-auto-subtitles " + Quote(clip) + " -o " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(test::Run("lsdvd " + Quote(out) + " 2>/dev/null").output.find("Subpictures: 00"), std::string::npos);

    // Given per source; a bad number is a usage error.
    test::WriteFileText(dir / "other.srt", "1\n00:00:01,000 --> 00:00:02,000\nOther\n\n");
    r = test::Run(Lumivale() + " video -y --no-auto-subtitles -s 1:" + Quote(dir / "other.srt") + " " + Quote(clip) +
                  " -o " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(test::Run("lsdvd " + Quote(out) + " 2>/dev/null").output.find("Subpictures: 01"), std::string::npos);
    EXPECT_EQ(test::Run(Lumivale() + " video -y -s 2:x.srt " + Quote(clip) + " -o " + Quote(out)).status, 2);
    test::WriteFileText(dir / "empty.srt", "no cues here\n");
    r = test::Run(Lumivale() + " video -y -s 1:" + Quote(dir / "empty.srt") + " " + Quote(clip) + " -o " + Quote(out));
    EXPECT_EQ(r.status, 0) << r.output;  // made without subtitles, and the user is told
    EXPECT_NE(r.output.find("could not be read"), std::string::npos) << r.output;
    EXPECT_NE(test::Run("lsdvd " + Quote(out) + " 2>/dev/null").output.find("Subpictures: 00"), std::string::npos);
}

TEST_F(VideoCommand, StartingNumberKeepsEarlierTitlesAndRebuildsRemoveLaterOnes) {
    const std::string clip = MakeClip(dir, "c.mp4", 1.5);
    const std::string out = dir / "DVD";
    const std::string five = Quote(clip) + " " + Quote(clip) + " " + Quote(clip) + " " + Quote(clip) + " " + Quote(clip);
    ASSERT_EQ(test::Run(Lumivale() + " video --audio lpcm " + five + " -o " + Quote(out)).status, 0);
    ASSERT_EQ(ListTitles(out).size(), 5u);

    // Without --yes an existing DVD is not replaced.
    auto refused = test::Run(Lumivale() + " video " + Quote(clip) + " -o " + Quote(out));
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("already exists"), std::string::npos) << refused.output;

    // Two titles from 3: title sets 1 and 2 stay, 3 and 4 are new, 5 is gone.
    ASSERT_EQ(test::Run(Lumivale() + " video -y --start-title 3 " + Quote(clip) + " " + Quote(clip) + " -o " + Quote(out)).status, 0);
    EXPECT_EQ(ListTitles(out).size(), 4u);
    EXPECT_FALSE(fs::exists(out + "/VIDEO_TS/VTS_05_1.VOB"));

    // Two titles from 1 remove 3 and 4.
    ASSERT_EQ(test::Run(Lumivale() + " video -y " + Quote(clip) + " " + Quote(clip) + " -o " + Quote(out)).status, 0);
    EXPECT_EQ(ListTitles(out).size(), 2u);
    EXPECT_FALSE(fs::exists(out + "/VIDEO_TS/VTS_03_0.IFO"));

    // A start that would leave a gap (title 3 missing) is refused, the DVD kept.
    const auto gap = test::Run(Lumivale() + " video -y --start-title 4 " + Quote(clip) + " -o " + Quote(out));
    EXPECT_EQ(gap.status, 1) << gap.output;
    EXPECT_NE(gap.output.find("needs titles 1 to 3 in the folder first: title 3 is missing"), std::string::npos)
        << gap.output;
    EXPECT_EQ(ListTitles(out).size(), 2u);
    // More title sets than a DVD holds: the number is said.
    const auto many = test::Run(Lumivale() + " video -y --start-title 99 " + Quote(clip) + " " + Quote(clip) +
                                " -o " + Quote(out));
    EXPECT_NE(many.status, 0);
    EXPECT_NE(many.output.find("Title set number 100 is out of range (1 to 99)."), std::string::npos) << many.output;
}

// A build that adds titles to a DVD and is stopped midway leaves the DVD
// that was there playable: its table of contents lists the titles kept.
TEST_F(VideoCommand, AnInterruptedBuildKeepsTheEarlierTitlesPlaying) {
    const std::string out = dir / "DVD";
    const std::string clip = MakeClip(dir, "c.mp4", 2);
    ASSERT_EQ(test::Run(Lumivale() + " video -y " + Quote(clip) + " " + Quote(clip) + " -o " + Quote(out)).status, 0);
    const std::string longClip = dir / "long.mkv";
    ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 60 -c:v mpeg4 " +
                        Quote(longClip)).status, 0);
    // Started in the background; stopped once it writes its first VOB (in
    // the VIDEO_TS it builds beside the DVD's own).
    const std::string started = "i=0; while [ ! -s " + Quote(out + "/.VIDEO_TS.building/VTS_03_1.VOB") +
                                " ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; ";
    const auto r = test::Run("sh -c " + Quote(Lumivale() + " video -y --start-title 3 " + Quote(longClip) + " -o " +
                                              Quote(out) + " & p=$!; " + started + "kill -INT $p; wait $p"));
    EXPECT_NE(r.status, 0) << r.output;
    const auto titles = ListTitles(out);
    ASSERT_EQ(titles.size(), 2u) << r.output;
    EXPECT_FALSE(fs::exists(out + "/VIDEO_TS/VTS_03_0.IFO"));
    EXPECT_EQ(test::ReadFileBytes(out + "/VIDEO_TS/VIDEO_TS.IFO"), test::ReadFileBytes(out + "/VIDEO_TS/VIDEO_TS.BUP"));

    // While one build writes into the folder, a second one is refused and
    // touches nothing.
    const auto both = test::Run("sh -c " + Quote(Lumivale() + " video -y --start-title 3 " + Quote(longClip) +
                                                 " -o " + Quote(out) + " & p=$!; " + started + Lumivale() +
                                                 " video -y " + Quote(clip) + " -o " + Quote(out) +
                                                 "; echo second=$?; kill -INT $p; wait $p"));
    EXPECT_NE(both.output.find("second=1"), std::string::npos) << both.output;
    EXPECT_NE(both.output.find("Another build is writing into"), std::string::npos) << both.output;
    EXPECT_EQ(ListTitles(out).size(), 2u);
}

TEST_F(VideoCommand, FailuresEndWithAMessageAndNonZeroStatus) {
    const std::string clip = MakeClip(dir, "d.mp4", 1);
    const std::string out = dir / "DVD";

    auto missing = test::Run(Lumivale() + " video " + Quote(dir / "none.mp4") + " -o " + Quote(out));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("Unable to open the video file of"), std::string::npos) << missing.output;
    EXPECT_FALSE(fs::exists(out + "/VIDEO_TS/VIDEO_TS.IFO"));

    std::string many;
    for (int i = 0; i < 51; ++i) many.append(" ").append(Quote(clip));
    auto tooMany = test::Run(Lumivale() + " video" + many + " -o " + Quote(out));
    EXPECT_EQ(tooMany.status, 1);
    EXPECT_NE(tooMany.output.find("At most 50"), std::string::npos) << tooMany.output;

    // A folder that cannot be written.
    test::WriteFileText(dir / "file", "x");
    auto unwritable = test::Run(Lumivale() + " video " + Quote(clip) + " -o " + Quote(dir / "file/DVD"));
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.output.find("Unable to create the folder"), std::string::npos) << unwritable.output;

    auto badRange = test::Run(Lumivale() + " video " + Quote(clip + "@5-2") + " -o " + Quote(out));
    EXPECT_EQ(badRange.status, 2);

    // A pipe nobody writes to, as the source and as the subtitle file found
    // beside a source: named and refused (or passed over), never waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe.mpg").c_str(), 0600), 0);
    auto pipe = test::Run("timeout 60 " + Lumivale() + " video " + Quote(dir / "pipe.mpg") + " -o " + Quote(out));
    EXPECT_EQ(pipe.status, 1) << pipe.output;
    EXPECT_NE(pipe.output.find(dir / "pipe.mpg" + " is not a regular file."), std::string::npos) << pipe.output;
    ASSERT_EQ(::mkfifo((dir / "d.srt").c_str(), 0600), 0);
    auto subtitlePipe =
        test::Run("timeout 60 " + Lumivale() + " video -y " + Quote(clip) + " -o " + Quote(dir / "PIPED"));
    EXPECT_EQ(subtitlePipe.status, 0) << subtitlePipe.output;
    fs::remove(dir / "d.srt");
    // A file cut in half still announces its whole length: the short title is
    // kept and said, with a status of its own.
    const std::string ten = dir / "ten.mkv";
    ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 10 -c:v mpeg4 " +
                        Quote(ten)).status, 0);
    const auto size = fs::file_size(ten);
    fs::resize_file(ten, size / 2);
    auto cut = test::Run(Lumivale() + " video -y " + Quote(ten) + " -o " + Quote(dir / "CUT"));
    EXPECT_EQ(cut.status, 3) << cut.output;
    EXPECT_NE(cut.output.find("short of its length of 10 s; its title was kept"), std::string::npos) << cut.output;
    EXPECT_EQ(ListTitles(dir / "CUT").size(), 1u);

    // A range past the end of its source is refused before anything is built.
    auto pastEnd = test::Run(Lumivale() + " video " + Quote(clip + "@20-30") + " -o " + Quote(out));
    EXPECT_EQ(pastEnd.status, 1);
    EXPECT_NE(pastEnd.output.find("starts at 20 s, but it lasts only 1.0 s"), std::string::npos) << pastEnd.output;
    EXPECT_FALSE(fs::exists(out + "/VIDEO_TS/VTS_01_1.VOB"));

    // A disk that fills up: a file-size limit makes every write past 256 KiB
    // fail the way a full disk does (the signal it would raise is ignored, so
    // the program sees the failed write).
    const std::string full = dir / "FULL";
    auto diskFull = test::Run("bash -c " + Quote("trap '' XFSZ; ulimit -f 256; " + Lumivale() + " video " +
                                                 Quote(clip) + " -o " + Quote(full) + " --yes"));
    EXPECT_EQ(diskFull.status, 1) << diskFull.output;
    EXPECT_NE(diskFull.output.find("The DVD was not finished: Unable to write file"), std::string::npos)
        << diskFull.output;
    EXPECT_FALSE(fs::exists(full + "/VIDEO_TS/VIDEO_TS.IFO"));
}

}  // namespace
}  // namespace lumivale
