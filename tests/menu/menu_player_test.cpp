// Title menus played by libdvdnav (the navigation engine inside VLC, mpv and
// Kodi): first play reaches the menu's still with one button per title; a
// button plays its title, whose end returns to the menu with the next
// title's button selected; the Menu key during a title returns to the menu;
// the page buttons reach the second page of a disc of 14 titles.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "dvdvideo/dvd_mplex.h"
#include "dvdvideo/chapter_plan.h"
#include "menu/chapter_menu_builder.h"
#include "menu/title_menu_builder.h"
#include "tests/dvdvideo/dvd_test_util.h"
#include "tests/menu/menu_player.h"

namespace lumivale {
namespace {

using test::CPlayer;
using test::TempDir;

// One title of `seconds` per title set, then the title menu over them.
void BuildMenuDisc(const std::string& videoTs, int titles, int seconds = 1) {
    std::filesystem::create_directories(videoTs);
    for (int i = 0; i < titles; ++i) {
        CDVDMplex mux;
        CDVDParams params = test::ParamsFor(videoTs);
        params.titleMenu = 1;
        ASSERT_TRUE(mux.BuildFromSlideShow(
            i, params, std::unique_ptr<CVideo>(test::CGopVideoSource::Synthetic(seconds * 2, 15, 400, 30)), nullptr,
            seconds))
            << mux.Error().detail;
    }
    TitleMenuRequest request;
    request.videoTs = videoTs;
    for (int i = 0; i < titles; ++i) request.titles.push_back({RgbImage{}, "Title " + std::to_string(i + 1)});
    CTitleMenuBuilder builder;
    ASSERT_TRUE(builder.Build(request)) << builder.Error();
}

TEST(MenuPlayer, ButtonsPlayTheirTitlesAndTheMenuSelectsTheNextOne) {
    TempDir disc;
    BuildMenuDisc(disc / "VIDEO_TS", 3);
    CPlayer player(disc.Path());
    ASSERT_TRUE(player.Opened());
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill) << "first play does not reach the menu";
    EXPECT_EQ(player.Buttons(), 3);
    EXPECT_EQ(player.Highlight(), 1);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        player.TitlesPlayed().clear();
        ASSERT_TRUE(player.Activate(n));
        ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill) << "the title does not end in the menu";
        EXPECT_EQ(player.TitlesPlayed(), std::vector<int>{n});
        EXPECT_EQ(player.Buttons(), 3);
        // After the last title the first button is selected again.
        EXPECT_EQ(player.Highlight(), n < 3 ? n + 1 : 1);
    }
}

TEST(MenuPlayer, TheMenuKeysDuringATitleReturnToTheMenu) {
    TempDir disc;
    BuildMenuDisc(disc / "VIDEO_TS", 2, 3);
    for (DVDMenuID_t key : {DVD_MENU_Root, DVD_MENU_Title}) {
        SCOPED_TRACE(int(key));
        CPlayer player(disc.Path());
        ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
        ASSERT_TRUE(player.Activate(2));
        ASSERT_EQ(player.Run(5), CPlayer::EStop::kTitleBlocks);
        EXPECT_EQ(player.TitlesPlayed(), std::vector<int>{2});
        ASSERT_TRUE(player.MenuKey(key));
        ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
        EXPECT_EQ(player.Buttons(), 2);
        // From the menu the disc plays on: the first title's button works.
        player.TitlesPlayed().clear();
        ASSERT_TRUE(player.Activate(1));
        ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
        EXPECT_EQ(player.TitlesPlayed(), std::vector<int>{1});
    }
}

TEST(MenuPlayer, PageButtonsReachTheSecondPageOfFourteenTitles) {
    TempDir disc;
    BuildMenuDisc(disc / "VIDEO_TS", 14);
    CPlayer player(disc.Path());
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    EXPECT_EQ(player.Buttons(), 13) << "12 titles and Next";
    // The arrows follow the 4 x 3 grid; down from the last row is Next.
    const struct {
        char arrow;
        int selected;
    } moves[] = {{'r', 2}, {'d', 6}, {'d', 10}, {'d', 13}, {'u', 12}, {'l', 11}, {'u', 7}, {'u', 3}, {'u', 3}};
    for (const auto& m : moves) EXPECT_EQ(player.Arrow(m.arrow), m.selected) << m.arrow;
    ASSERT_TRUE(player.Activate(13));
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    EXPECT_EQ(player.Buttons(), 3) << "2 titles and Previous";
    EXPECT_EQ(player.Highlight(), 1);
    ASSERT_TRUE(player.Activate(2));
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    EXPECT_EQ(player.TitlesPlayed(), std::vector<int>{14});
    // After the last title: the first page, its first button.
    EXPECT_EQ(player.Buttons(), 13);
    EXPECT_EQ(player.Highlight(), 1);
    // Title 12's end selects title 13's button, on the second page.
    player.TitlesPlayed().clear();
    ASSERT_TRUE(player.Activate(12));
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    EXPECT_EQ(player.TitlesPlayed(), std::vector<int>{12});
    EXPECT_EQ(player.Buttons(), 3);
    EXPECT_EQ(player.Highlight(), 1);
    // Previous goes back to the first page.
    ASSERT_TRUE(player.Activate(3));
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    EXPECT_EQ(player.Buttons(), 13);
}

// A title of three 1-second chapters in each of two title sets, each with a
// chapter menu as its root menu, and the title menu.
TEST(MenuPlayer, ChapterMenusPlayTheirChaptersAndGoBackToTheTitleMenu) {
    TempDir disc;
    const std::string videoTs = disc / "VIDEO_TS";
    std::filesystem::create_directories(videoTs);
    CVideoTitlePlan plan = CVideoTitlePlan::Range(0, 3);
    plan.chapters = {{0, 1}, {1, 2}, {2, -1}};
    for (int i = 0; i < 2; ++i) {
        CDVDMplex mux;
        CDVDParams params = test::ParamsFor(videoTs);
        params.titleMenu = 1;
        ASSERT_TRUE(mux.BuildFromVideoFile(
            i, params, std::unique_ptr<CVideo>(test::CGopVideoSource::Synthetic(6, 15, 400, 30)), nullptr, plan));
        ChapterMenuRequest chapters;
        chapters.videoTs = videoTs;
        chapters.titleSet = i + 1;
        for (int c = 1; c <= 3; ++c) chapters.chapters.push_back({RgbImage{}, "Chapter " + std::to_string(c)});
        CChapterMenuBuilder builder;
        ASSERT_TRUE(builder.Build(chapters)) << builder.Error();
    }
    TitleMenuRequest request;
    request.videoTs = videoTs;
    request.titles = {{RgbImage{}, "One"}, {RgbImage{}, "Two"}};
    CTitleMenuBuilder titleMenu;
    ASSERT_TRUE(titleMenu.Build(request)) << titleMenu.Error();

    CPlayer player(disc.Path());
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    ASSERT_TRUE(player.InTitleMenu());
    ASSERT_TRUE(player.Activate(2));
    ASSERT_EQ(player.Run(5), CPlayer::EStop::kTitleBlocks);
    ASSERT_TRUE(player.MenuKey(DVD_MENU_Root));
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    EXPECT_TRUE(player.InTitleSetMenu());
    EXPECT_EQ(player.Buttons(), 4) << "3 chapters and Back";
    EXPECT_EQ(player.Highlight(), 1);
    player.TitlesPlayed().clear();
    ASSERT_TRUE(player.Activate(3));
    ASSERT_EQ(player.Run(3), CPlayer::EStop::kTitleBlocks);
    EXPECT_EQ(player.TitlesPlayed(), std::vector<int>{2});
    EXPECT_EQ(player.FirstPart(), 3);
    ASSERT_TRUE(player.MenuKey(DVD_MENU_Root));
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    ASSERT_TRUE(player.Activate(4));  // Back
    ASSERT_EQ(player.Run(), CPlayer::EStop::kMenuStill);
    EXPECT_TRUE(player.InTitleMenu());
    EXPECT_EQ(player.Buttons(), 2);
}

}  // namespace
}  // namespace lumivale
