// A range of a source starts at the picture asked for and lasts as long as
// asked, whether the source indexes its key pictures (MP4) or not (an MPEG
// program stream, a DVD title), whose seek lands anywhere in a group of
// pictures.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

constexpr int kSmallWidth = 90;
constexpr int kSmallHeight = 60;
constexpr double kPicture = 1001.0 / 30000.0;

// Pictures first..last of a file, shrunk to grey 90 x 60 by ffmpeg.
std::vector<std::vector<uint8_t>> SmallPictures(const TempDir& dir, const std::string& file, int first, int last) {
    const std::string raw = dir / "pictures.gray";
    const auto r = test::Run("ffmpeg -v error -y -i " + Quote(file) + " -vf \"select=between(n\\," +
                             std::to_string(first) + "\\," + std::to_string(last) + "),scale=" +
                             std::to_string(kSmallWidth) + ":" + std::to_string(kSmallHeight) +
                             "\" -vsync 0 -f rawvideo -pix_fmt gray " + Quote(raw));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
    std::vector<std::vector<uint8_t>> pictures;
    const size_t size = size_t(kSmallWidth) * kSmallHeight;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        pictures.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
    return pictures;
}

// The number of the source picture (searched from `first`) most like `picture`.
int MostLike(const std::vector<std::vector<uint8_t>>& source, int first, const std::vector<uint8_t>& picture) {
    int best = -1;
    int64_t bestError = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < source.size(); ++i) {
        int64_t error = 0;
        for (size_t k = 0; k < picture.size(); ++k) {
            const int d = int(source[i][k]) - int(picture[k]);
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = first + int(i);
        }
    }
    return best;
}

double TitleLength(const std::string& dvdFolder) {
    const auto r = test::Run("lsdvd " + Quote(dvdFolder) + " 2>/dev/null");
    std::smatch m;
    const std::regex title(R"(Title: 01, Length: (\d+):(\d+):([\d.]+))");
    if (!std::regex_search(r.output, m, title)) return -1;
    return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stod(m[3]);
}

TEST(SourceRange, StartsAtTheAskedPictureAndLastsTheRange) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    TempDir dir;
    // Moving test pictures, 6 s at 29.97 Hz: as a DVD-ready program stream
    // (a group of 18 pictures: the range starts inside one) and as MP4.
    const std::string lavfi = "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "
                              "sine=sample_rate=48000 -t 6 ";
    auto r = test::Run(lavfi + "-target ntsc-dvd " + Quote(dir / "clip.mpg"));
    ASSERT_EQ(r.status, 0) << r.output;
    r = test::Run(lavfi + "-c:v mpeg4 -q:v 3 -g 30 -c:a aac " + Quote(dir / "clip.mp4"));
    ASSERT_EQ(r.status, 0) << r.output;
    struct Case {
        std::string source;
        std::string options;
        int start, end;
    };
    std::vector<Case> cases = {{"clip.mpg", "", 2, 4}, {"clip.mp4", "", 2, 4}};
    if (test::HaveProgram("dvdauthor")) {
        test::WriteFileText(dir / "disc.xml", "<dvdauthor dest=\"" + dir / "disc" +
                                                  "\"><vmgm/><titleset><titles><pgc><vob file=\"" + dir / "clip.mpg" +
                                                  "\"/></pgc></titles></titleset></dvdauthor>\n");
        r = test::Run("VIDEO_FORMAT=NTSC dvdauthor -x " + Quote(dir / "disc.xml") + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.output;
        cases.push_back({"disc", "--title 1", 2, 5});
    }
    const auto source = SmallPictures(dir, dir / "clip.mp4", 40, 90);
    ASSERT_EQ(source.size(), 51u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string out = dir / ("out_" + c.source);
        r = test::Run(Quote(test::BuiltProgram("lumivale")) + " video " +
                      Quote(dir / c.source + "@" + std::to_string(c.start) + "-" + std::to_string(c.end)) + " " +
                      c.options + " -o " + Quote(out) + " --yes");
        ASSERT_EQ(r.status, 0) << r.output;
        const auto first = SmallPictures(dir, out + "/VIDEO_TS/VTS_01_1.VOB", 0, 0);
        ASSERT_EQ(first.size(), 1u);
        // The picture on screen at the start time (59.94 pictures in).
        EXPECT_NEAR(MostLike(source, 40, first[0]), 60, 1);
        EXPECT_NEAR(TitleLength(out), c.end - c.start, kPicture + 0.001);
    }
}

}  // namespace
}  // namespace lumivale
