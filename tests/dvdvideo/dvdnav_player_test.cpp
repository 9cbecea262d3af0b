// Our folders played by libdvdnav, the navigation engine inside VLC, mpv and
// Kodi: from first play, skipping stills and waits, until the virtual machine
// stops. Every title must be entered in order and deliver blocks, and play
// must end in a stop (not in a jump to a title that does not exist).

#include <gtest/gtest.h>

#include <dvdnav/dvdnav.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "dvdvideo/dvd_ifo.h"
#include "dvdvideo/ifo_layout.h"
#include "tests/dvdvideo/dvd_test_util.h"

namespace lumivale {
namespace {

using test::ReadFileBytes;
using test::TempDir;

struct CPlayedTitle {
    int title = 0;
    long blocks = 0;
};

struct CPlayResult {
    bool opened = false;
    bool stopped = false;
    std::vector<CPlayedTitle> titles;  // in the order entered
};

// Plays `discFolder` (the folder holding VIDEO_TS) to the end.
CPlayResult PlayDisc(const std::string& discFolder) {
    CPlayResult result;
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, discFolder.c_str()) != DVDNAV_STATUS_OK) return result;
    result.opened = true;
    dvdnav_set_readahead_flag(nav, 0);
    std::vector<uint8_t> block(DVD_VIDEO_LB_LEN);
    // A safety net against a disc that loops for ever: far more blocks than
    // the small test discs hold.
    for (long step = 0; step < 2'000'000; ++step) {
        int32_t event = 0;
        int32_t len = 0;
        if (dvdnav_get_next_block(nav, block.data(), &event, &len) != DVDNAV_STATUS_OK) break;
        if (event == DVDNAV_STOP) {
            result.stopped = true;
            break;
        }
        if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
        if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
        if (event == DVDNAV_CELL_CHANGE || event == DVDNAV_VTS_CHANGE) {
            int32_t title = 0;
            int32_t part = 0;
            if (dvdnav_current_title_info(nav, &title, &part) == DVDNAV_STATUS_OK && title > 0 &&
                (result.titles.empty() || result.titles.back().title != title))
                result.titles.push_back({title, 0});
        }
        if (event == DVDNAV_BLOCK_OK && !result.titles.empty()) ++result.titles.back().blocks;
    }
    dvdnav_close(nav);
    return result;
}

void ExpectPlaysTitlesInOrder(const std::string& discFolder, int titleCount) {
    const CPlayResult played = PlayDisc(discFolder);
    ASSERT_TRUE(played.opened) << discFolder;
    EXPECT_TRUE(played.stopped) << "play did not end in a stop";
    ASSERT_EQ(played.titles.size(), size_t(titleCount));
    for (int i = 0; i < titleCount; ++i) {
        EXPECT_EQ(played.titles[size_t(i)].title, i + 1);
        EXPECT_GT(played.titles[size_t(i)].blocks, 0) << "title " << i + 1;
    }
}

void BuildTitle(const std::string& videoTs, int titleIndex, int seconds) {
    CDVDMplex mux;
    const int fps = 30;
    const int pictures = 15;
    CDVDParams params = test::ParamsFor(videoTs);
    const int ok = mux.BuildFromSlideShow(
        titleIndex, params,
        std::unique_ptr<CVideo>(test::CGopVideoSource::Synthetic(seconds * fps / pictures, pictures, 400, fps)),
        nullptr, seconds);
    ASSERT_TRUE(ok) << DvdErrorName(mux.Error().code) << " " << mux.Error().detail;
}

struct CDiscCase {
    const char* name;
    std::vector<int> titleSeconds;
};

TEST(DvdnavPlayer, PlaysEveryTitleInOrderAndStops) {
    const CDiscCase cases[] = {
        {"one title", {3}},
        {"three titles", {2, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disc;
        const std::string videoTs = disc / "VIDEO_TS";
        std::filesystem::create_directories(videoTs);
        for (size_t i = 0; i < c.titleSeconds.size(); ++i) BuildTitle(videoTs, int(i), c.titleSeconds[i]);
        ExpectPlaysTitlesInOrder(disc.Path(), int(c.titleSeconds.size()));
    }
}

// A second build that starts at title 2 adds to the disc already in the
// folder; the chain must run through the old title into the new one.
TEST(DvdnavPlayer, ABuildStartingAtTitleTwoPlaysOnFromTheFirst) {
    TempDir disc;
    const std::string videoTs = disc / "VIDEO_TS";
    std::filesystem::create_directories(videoTs);
    BuildTitle(videoTs, 0, 2);
    ExpectPlaysTitlesInOrder(disc.Path(), 1);
    BuildTitle(videoTs, 1, 2);
    BuildTitle(videoTs, 2, 2);
    ExpectPlaysTitlesInOrder(disc.Path(), 3);
}

// The same through the program: a clip built as title 1, then two more
// titles added by a build that starts at title 2.
TEST(DvdnavPlayer, FoldersTheProgramBuildsPlayToTheEnd) {
    TempDir dir;
    const std::string clip = dir / "clip.mkv";
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                       "sine=frequency=300:sample_rate=48000 -t 2 -c:v mpeg4 -q:v 5 -c:a mp2 " +
                       test::Quote(clip));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string lumivale = test::Quote(test::BuiltProgram("lumivale"));
    const std::string disc = dir / "disc";
    r = test::Run(lumivale + " video " + test::Quote(clip) + " -o " + test::Quote(disc) + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectPlaysTitlesInOrder(disc, 1);
    r = test::Run(lumivale + " video " + test::Quote(clip) + " " + test::Quote(clip) + " --start-title 2 -o " +
                  test::Quote(disc) + " --yes");
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectPlaysTitlesInOrder(disc, 3);
}

// Folders written before the mend jump to titles k + 1 for every k up to 49.
// Rewriting the table of contents mends them.
TEST(DvdnavPlayer, RewritingTheTableOfContentsMendsAnOldFolder) {
    TempDir disc;
    const std::string videoTs = disc / "VIDEO_TS";
    std::filesystem::create_directories(videoTs);
    BuildTitle(videoTs, 0, 2);
    BuildTitle(videoTs, 1, 2);
    auto vmg = ReadFileBytes(videoTs + "/VIDEO_TS.IFO");
    const size_t commands = 2 * 2048 + 0x10 + 0x10 + PGC::SIZE + PGC_COMMAND_TBL::COMMANDS;
    ASSERT_EQ(GetBE16(vmg.data(), 2 * 2048 + 0x20 + PGC::SIZE + PGC_COMMAND_TBL::NR_OF_PRE), 101u);
    // The jumps to titles that do not exist are no-ops in a mended folder.
    for (int k = 0; k < 50; ++k) {
        const uint8_t* jump = vmg.data() + commands + 16 * size_t(k) + 8;
        EXPECT_EQ(jump[0], k < 2 ? 0x30 : 0x00) << k;
        if (k < 2) {
            EXPECT_EQ(jump[5], k + 1);
        }
    }
    const std::vector<uint8_t> mended = vmg;
    for (int k = 0; k < 50; ++k) {
        const uint8_t old[8] = {0x30, 0x22, 0x00, 0x00, 0x00, uint8_t(k + 1), 0x00, 0x01};
        std::memcpy(vmg.data() + commands + 16 * size_t(k) + 8, old, sizeof old);
    }
    test::WriteFileBytes(videoTs + "/VIDEO_TS.IFO", vmg);
    CDVDIFO fix;
    ASSERT_TRUE(fix.WriteVideoManager(videoTs)) << fix.Error().detail;
    EXPECT_EQ(ReadFileBytes(videoTs + "/VIDEO_TS.IFO"), mended);
    ExpectPlaysTitlesInOrder(disc.Path(), 2);
}

}  // namespace
}  // namespace lumivale
