// A DVD folder as a source: every title of a title set is read through its
// own program chain, on a disc that dvdauthor made with two titles in one
// title set.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

std::string Lumivale() { return Quote(test::BuiltProgram("lumivale")); }

// Title lengths in seconds, as lsdvd reads them.
std::vector<double> TitleLengths(const std::string& dvdFolder) {
    const auto r = test::Run("lsdvd " + Quote(dvdFolder) + " 2>/dev/null");
    std::vector<double> lengths;
    const std::regex title(R"(Title: \d+, Length: (\d+):(\d+):([\d.]+))");
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), title), end; it != end; ++it)
        lengths.push_back(std::stoi((*it)[1]) * 3600 + std::stoi((*it)[2]) * 60 + std::stod((*it)[3]));
    return lengths;
}

// The mean colour (R, G, B) of picture `n` of a VOB, decoded by ffmpeg.
std::vector<int> PictureColour(const std::string& vob, int n) {
    const auto r = test::Run("ffmpeg -v error -i " + Quote(vob) + " -vf \"select=eq(n\\," + std::to_string(n) +
                             "),scale=1:1:flags=area\" -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
    int red = -1, green = -1, blue = -1;
    std::sscanf(r.output.c_str(), "%d %d %d", &red, &green, &blue);
    return {red, green, blue};
}

bool IsRed(const std::vector<int>& c) { return c[0] > 180 && c[1] < 60 && c[2] < 60; }
bool IsBlue(const std::vector<int>& c) { return c[2] > 180 && c[0] < 60 && c[1] < 60; }

// A dvdauthor disc holding a red title of 3 s and a blue one of 5 s in one
// title set; false when a tool is missing or fails.
bool MakeTwoTitleDisc(const TempDir& dir) {
    for (const auto& [colour, seconds] : {std::pair{"red", "3"}, std::pair{"blue", "5"}}) {
        const auto r = test::Run("ffmpeg -v error -y -f lavfi -i color=" + std::string(colour) +
                                 ":size=720x480:rate=30000/1001 -f lavfi -i sine=sample_rate=48000 -t " + seconds +
                                 " -target ntsc-dvd " + Quote(dir / (std::string(colour) + ".mpg")));
        EXPECT_EQ(r.status, 0) << r.output;
        if (r.status != 0) return false;
    }
    test::WriteFileText(dir / "disc.xml", "<dvdauthor dest=\"" + dir / "disc" +
                                              "\"><vmgm/><titleset><titles>"
                                              "<pgc><vob file=\"" + dir / "red.mpg" + "\"/></pgc>"
                                              "<pgc><vob file=\"" + dir / "blue.mpg" + "\"/></pgc>"
                                              "</titles></titleset></dvdauthor>\n");
    const auto r = test::Run("VIDEO_FORMAT=NTSC dvdauthor -x " + Quote(dir / "disc.xml") + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.status == 0;
}

TEST(DvdSourceTitles, EveryTitleOfATitleSetComesOutWithItsOwnPicturesAndLength) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("dvdauthor");
    LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    TempDir dir;
    ASSERT_TRUE(MakeTwoTitleDisc(dir));
    const auto source = TitleLengths(dir / "disc");
    ASSERT_EQ(source.size(), 2u);

    // The whole disc: two titles, red then blue, each as long as the source's.
    auto r = test::Run(Lumivale() + " video " + Quote(dir / "disc") + " -o " + Quote(dir / "all") + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(test::VerifyDvd(dir / "all").status, 0);
    const auto lengths = TitleLengths(dir / "all");
    ASSERT_EQ(lengths.size(), 2u);
    const double picture = 1001.0 / 30000.0;
    for (size_t t = 0; t < 2; ++t) EXPECT_NEAR(lengths[t], source[t], 1.5 * picture) << "title " << t + 1;
    EXPECT_TRUE(IsRed(PictureColour(dir / "all/VIDEO_TS/VTS_01_1.VOB", 20)));
    const auto blue = PictureColour(dir / "all/VIDEO_TS/VTS_02_1.VOB", 20);
    EXPECT_TRUE(IsBlue(blue)) << blue[0] << " " << blue[1] << " " << blue[2];
    // The second title's last pictures are still its own.
    EXPECT_TRUE(IsBlue(PictureColour(dir / "all/VIDEO_TS/VTS_02_1.VOB", 140)));

    // --title 2 alone gives the blue title.
    r = test::Run(Lumivale() + " video " + Quote(dir / "disc") + " --title 2 -o " + Quote(dir / "two") + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto one = TitleLengths(dir / "two");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], source[1], 1.5 * picture);
    EXPECT_TRUE(IsBlue(PictureColour(dir / "two/VIDEO_TS/VTS_01_1.VOB", 0)));
}

}  // namespace
}  // namespace lumivale
