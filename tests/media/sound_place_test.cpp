// Sound keeps its place on the clock: a hole in a source's sound time stamps
// becomes silence on the DVD instead of pulling the rest of the sound early.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

// The start time ffprobe gives the first stream of a kind ("video", "audio").
double StreamStart(const std::string& file, const std::string& kind) {
    const auto r = test::Run("ffprobe -v error -select_streams " + kind.substr(0, 1) +
                             ":0 -show_entries stream=start_time -of csv=p=0 " + Quote(file));
    return std::atof(r.output.c_str());
}

// The largest step (seconds) from the end of one sound packet to the start
// of the next, as the file stores them.
double LargestSoundHole(const std::string& file) {
    const auto r = test::Run("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time "
                             "-of csv=p=0 " + Quote(file));
    double largest = 0, end = -1, pts = 0, duration = 0;
    for (const char* line = r.output.c_str(); std::sscanf(line, "%lf,%lf", &pts, &duration) == 2;) {
        if (end >= 0) largest = std::max(largest, pts - end);
        end = pts + duration;
        line = std::strchr(line, '\n');
        if (!line) break;
        ++line;
    }
    return largest;
}

// Seconds into the sound of a VOB at which it first gets loud, decoded by
// ffmpeg to 48 kHz mono; -1 when it never does.
double LoudFrom(const TempDir& dir, const std::string& vob) {
    const std::string raw = dir / "sound.s16";
    const auto r = test::Run("ffmpeg -v error -y -i " + Quote(vob) + " -map 0:a -ac 1 -ar 48000 -f s16le " + Quote(raw));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int16_t sample = int16_t(bytes[i] | bytes[i + 1] << 8);
        if (std::abs(sample) > 3000) return double(i / 2) / 48000.0;
    }
    return -1;
}

TEST(SoundPlace, ABeepAfterAHoleInTheTimeStampsPlaysAtItsTime) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    // 4 s of pictures; the sound is silent but for a beep at 3.0 s, and its
    // blocks from 1 s to 2 s are taken out with their time stamps kept.
    const std::string source = dir / "hole.mkv";
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                       "sine=frequency=1000:sample_rate=48000 -t 4 -af "
                       "\"volume=enable='not(between(t,3,3.2))':volume=0,aselect='not(between(t,1,2))'\" "
                       "-c:v mpeg4 -c:a pcm_s16le " + Quote(source));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NEAR(LargestSoundHole(source), 1.0, 0.05);

    const std::string out = dir / "dvd";
    r = test::Run(Quote(test::BuiltProgram("lumivale")) + " video " + Quote(source) + " -o " + Quote(out) + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string vob = out + "/VIDEO_TS/VTS_01_1.VOB";
    const double beep = StreamStart(vob, "audio") + LoudFrom(dir, vob) - StreamStart(vob, "video");
    EXPECT_NEAR(beep, 3.0, 1001.0 / 30000.0);
}

}  // namespace
}  // namespace lumivale
