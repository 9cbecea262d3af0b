// The program end to end with --menu: `lumivale video` makes a disc whose
// title menu libdvdnav shows with a button per source and whose VOBs (menu
// included) lsdvd, FFmpeg and our verifier read; `fix-toc` keeps the menu,
// and makes it again when title sets were taken away;
// a second build from title 3 with --menu rebuilds the menu over all titles;
// a build without --menu from title 1 leaves no menu behind. Pictures of the
// menus as a player shows them are kept in the build folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/common/test_util.h"
#include "tests/menu/menu_player.h"

namespace lumivale {
namespace {

using test::CPlayer;
using test::Quote;
using test::TempDir;

// Plays from first play to the menu: its button count, or -1 when play
// does not come to rest on a menu.
int MenuButtonsAtStart(const std::string& disc) {
    CPlayer player(disc);
    if (!player.Opened() || player.Run() != CPlayer::EStop::kMenuStill) return -1;
    return player.Buttons();
}

void ExpectEveryVobReads(const std::string& disc) {
    const auto lsdvd = test::Run("lsdvd " + Quote(disc));
    EXPECT_EQ(lsdvd.status, 0) << lsdvd.output;
    int vobs = 0;
    for (const auto& f : std::filesystem::directory_iterator(disc + "/VIDEO_TS")) {
        if (f.path().extension() != ".VOB") continue;
        ++vobs;
        const auto r = test::Run("ffmpeg -v error -xerror -i " + Quote(f.path().string()) + " -f null - 2>&1");
        EXPECT_EQ(r.status, 0) << f.path() << r.output;
        EXPECT_EQ(r.output, "") << f.path();
    }
    EXPECT_GT(vobs, 0);
    const auto verify = test::Run(Quote(test::BuiltProgram("lumivale")) + " verify " + Quote(disc));
    EXPECT_EQ(verify.status, 0) << verify.output;
}

// Pictures of a menu as a player shows it (the still decoded by FFmpeg, the
// selected button's highlight drawn from the subpicture, the PCI colours
// and the palette), kept in the build folder's "menu-pictures" for a look:
// one per page, each the decoded still with the highlight over part of it.
void SaveMenuPictures(const std::string& disc, const std::string& name, int pages, int titleSet = 0) {
    const std::string folder = std::string(LUMIVALE_TEST_BIN_DIR) + "/../menu-pictures";
    std::filesystem::create_directories(folder);
    const std::string prefix = folder + "/" + name;
    const auto made = test::Run("python3 " + Quote(std::string(LUMIVALE_TEST_SOURCE_DIR) + "/docs/make_menu_pictures.py") +
                                " " + Quote(disc + "/VIDEO_TS") + " " + Quote(prefix) +
                                (titleSet ? " " + std::to_string(titleSet) : std::string()) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string vob = disc + (titleSet ? "/VIDEO_TS/VTS_01_0.VOB" : "/VIDEO_TS/VIDEO_TS.VOB");
    for (int page = 1; page <= pages + 1; ++page) {
        const std::string png = prefix + std::to_string(page) + ".png";
        if (page > pages) {
            EXPECT_FALSE(std::filesystem::exists(png)) << "more pages than the menu has";
            break;
        }
        ASSERT_TRUE(std::filesystem::exists(png)) << png;
        // Pixels where the picture differs from the plain still by more than
        // a rounding: the highlight, which covers a button, not the page.
        const auto differing = test::Run(
            "ffmpeg -v error -i " + Quote(png) + " -i " + Quote(vob) +
            " -filter_complex \"[1:v]select=eq(n\\," + std::to_string(page - 1) +
            "),format=rgb24[s];[0:v]format=rgb24[p];[p][s]blend=all_mode=difference,format=gray,"
            "lut=y='gte(val\\,24)*255',signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-\" "
            "-frames:v 1 -f null - 2>&1");
        ASSERT_EQ(differing.status, 0) << differing.output;
        const size_t at = differing.output.find("YAVG=");
        ASSERT_NE(at, std::string::npos) << differing.output;
        const double share = std::stod(differing.output.substr(at + 5)) / 255.0;
        EXPECT_GT(share, 0.001) << png << ": no highlight drawn";
        EXPECT_LT(share, 0.2) << png << ": the highlight covers too much";
    }
}

TEST(MenuCli, VideoWithMenuMakesAMenuThatFixTocKeepsAndLaterBuildsExtend) {
    TempDir dir;
    for (const char* name : {"beach.mkv", "party.mkv"}) {
        const auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                                 "sine=frequency=300:sample_rate=48000 -t 2 -c:v mpeg4 -q:v 5 -c:a mp2 " +
                                 Quote(dir / name));
        ASSERT_EQ(r.status, 0) << r.output;
    }
    const std::string lumivale = Quote(test::BuiltProgram("lumivale"));
    const std::string disc = dir / "disc";
    auto r = test::Run(lumivale + " video " + Quote(dir / "beach.mkv") + " " + Quote(dir / "party.mkv") +
                       " --menu --tv pal --aspect 4:3 --title-name 2:Party -o " + Quote(disc) + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(std::filesystem::exists(disc + "/VIDEO_TS/VIDEO_TS.VOB"));
    EXPECT_EQ(MenuButtonsAtStart(disc), 2);
    // The menu's silence is of the titles' kind (MPEG-1 Layer II by default).
    const auto probe = test::Run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                 Quote(disc + "/VIDEO_TS/VIDEO_TS.VOB"));
    EXPECT_NE(probe.output.find("mp2"), std::string::npos) << probe.output;
    ExpectEveryVobReads(disc);
    SaveMenuPictures(disc, "title_menu", 1);

    r = test::Run(lumivale + " fix-toc " + Quote(disc));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(disc + "/VIDEO_TS/VIDEO_TS.VOB"));
    EXPECT_EQ(MenuButtonsAtStart(disc), 2) << "fix-toc dropped the menu";

    r = test::Run(lumivale + " video " + Quote(dir / "beach.mkv") + " --menu --tv pal --aspect 4:3 --start-title 3 -o " +
                  Quote(disc) + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(MenuButtonsAtStart(disc), 3) << "the menu does not list every title";
    ExpectEveryVobReads(disc);

    // The last title set taken away by hand: fix-toc makes the menu again
    // for the two left, so that no button leads to the title that is gone.
    for (const char* f : {"VTS_03_0.IFO", "VTS_03_0.BUP", "VTS_03_1.VOB"})
        ASSERT_TRUE(std::filesystem::remove(disc + "/VIDEO_TS/" + f)) << f;
    r = test::Run(lumivale + " fix-toc " + Quote(disc));
    ASSERT_EQ(r.status, 0) << r.output;
    {
        CPlayer player(disc);
        ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
        EXPECT_EQ(player.Buttons(), 2) << "the menu still lists the title that is gone";
        ASSERT_TRUE(player.Activate(2));
        EXPECT_EQ(player.Run(5), CPlayer::EStop::kTitleBlocks);
        EXPECT_EQ(player.TitlesPlayed(), std::vector<int>{2});
    }
    ExpectEveryVobReads(disc);

    // The default disc again: no menu is left in the folder.
    r = test::Run(lumivale + " video " + Quote(dir / "beach.mkv") + " -o " + Quote(disc) + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(std::filesystem::exists(disc + "/VIDEO_TS/VIDEO_TS.VOB"));
    CPlayer player(disc);
    EXPECT_EQ(player.Run(), CPlayer::EStop::kStopped);
    EXPECT_EQ(player.TitlesPlayed(), std::vector<int>{1});
}

// A source of 18 s has two chapters (the last ten seconds its own): its
// chapter menu comes up with the Menu key and plays the second chapter.
TEST(MenuCli, ChapterMenusOfTheProgram) {
    TempDir dir;
    const std::string clip = dir / "holiday.mkv";
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 18 -c:v mpeg4 -q:v 8 " +
                       Quote(clip));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string disc = dir / "disc";
    r = test::Run(Quote(test::BuiltProgram("lumivale")) + " video " + Quote(clip) +
                  " --chapter-menus --resolution low --audio lpcm -o " + Quote(disc) + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectEveryVobReads(disc);
    const auto probe = test::Run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                 Quote(disc + "/VIDEO_TS/VTS_01_0.VOB"));
    EXPECT_NE(probe.output.find("pcm_dvd"), std::string::npos) << probe.output;
    SaveMenuPictures(disc, "chapter_menu", 1, 1);
    CPlayer player(disc);
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    EXPECT_EQ(player.Buttons(), 1);
    ASSERT_TRUE(player.Activate(1));
    ASSERT_EQ(player.Run(5), CPlayer::EStop::kTitleBlocks);
    ASSERT_TRUE(player.MenuKey(DVD_MENU_Root));
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    EXPECT_TRUE(player.InTitleSetMenu());
    EXPECT_EQ(player.Buttons(), 3) << "2 chapters and Back";
    player.TitlesPlayed().clear();
    ASSERT_TRUE(player.Activate(2));
    ASSERT_EQ(player.Run(3), CPlayer::EStop::kTitleBlocks);
    EXPECT_EQ(player.FirstPart(), 2);
}

}  // namespace
}  // namespace lumivale
