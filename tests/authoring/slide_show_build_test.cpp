// The slide-show build flow: refusals, the folder checks of a one-title
// build, the bit-rate limit, and projects as sources of a video job.

#include "authoring/slide_show_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "authoring/video_build.h"
#include "authoring/video_job.h"
#include "slideshow/slide_show_list.h"
#include "slideshow/slide_show_project.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileText;

// Stands in for the person at the screen: every replace question and every message the build gives
// is kept in order, and each question gets the same answer, fixed when the object is made, so a
// test can check both what was asked and what was shown.
class CRecordingUser : public CVideoBuildUser {
public:
    explicit CRecordingUser(bool replace) : replace_(replace) {}
    bool AskReplace(const std::string& question) override {
        questions.push_back(question);
        return replace_;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    std::vector<std::string> questions;
    std::vector<std::string> messages;

private:
    // Returned for every AskReplace call; false makes a build decline to overwrite an existing
    // DVD.
    bool replace_;
};

// A small, quick record: 352 x 240 NTSC.
CDVDParams SmallParams() {
    CDVDParams params;
    SetTvFormat(params, 2, 0, 0);
    return params;
}

// Two black slides (the photos do not exist) of 1 s + 1 s each.
CSlideShowList TwoBlackSlides(const std::string& folder) {
    CSlideShowList list;
    for (const char* name : {"/one.jpg", "/two.jpg"}) {
        list.AddPhoto(folder + name);
        // The photo just added is taken as the last row, so its times are set before the next
        // photo is added.
        const size_t row = list.PhotoCount() - 1;
        list.SetShowTime(row, 1);
        // Each slide counts 1 s shown plus 1 s of transition, so the two slides make the 4 s title
        // expected later.
        list.SetTransitionTime(row, 1);
    }
    return list;
}

// The cap holds in both LimitSlideShowBitRate and SetSlideShowBudget: 7000000 is cut to 6500000,
// while 5000000 is left as it is.
TEST(SlideShowBuild, BitRateIsNeverAbove6500000) {
    CDVDParams high;
    high.videoBitRate = 7000000;
    LimitSlideShowBitRate(high);
    EXPECT_EQ(high.videoBitRate, 6500000.0);
    CDVDParams low;
    low.videoBitRate = 5000000;
    LimitSlideShowBitRate(low);
    EXPECT_EQ(low.videoBitRate, 5000000.0);

    for (const int compress : {0, 1}) {
        CDVDParams params;
        params.compressAudio = compress;
        // One title of 300 s is set up, with MPEG audio when compressAudio is 1 and LPCM when it
        // is 0.
        SetSlideShowBudget(params, 300);
        EXPECT_EQ(params.titleCount, 1);
        EXPECT_EQ(params.titleSeconds[0], 300);
        EXPECT_EQ(params.titleAudioKind[0], compress ? AudioKind::kMpeg : AudioKind::kLpcm);
        // The copy derives the uncapped rate from the same title settings, so the budget's rate
        // must be the smaller of that rate and the cap.
        CDVDParams derived = params;
        derived.DeriveBitRate();
        EXPECT_LE(params.videoBitRate, 6500000.0);
        EXPECT_EQ(params.videoBitRate, std::min(derived.videoBitRate, 6500000.0));
    }
}

TEST(SlideShowBuild, AnEmptyListBuildsNothing) {
    TempDir dir;
    CRecordingUser user(true);
    CSlideShowBuild build(SmallParams(), user, nullptr);
    // An empty list fails with a single message before any folder is made.
    EXPECT_FALSE(build.Run(CSlideShowList(), dir / "dvd", 1));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0], "No photo is in the list!");
    EXPECT_FALSE(fs::exists(dir / "dvd"));
}

TEST(SlideShowBuild, DecliningToReplaceADvdLeavesItAlone) {
    TempDir dir;
    fs::create_directories(dir / "dvd/VIDEO_TS");
    WriteFileText(dir / "dvd/VIDEO_TS/VIDEO_TS.IFO", "old");
    WriteFileText(dir / "dvd/VIDEO_TS/VTS_01_1.VOB", "old");
    CRecordingUser user(false);
    CSlideShowBuild build(SmallParams(), user, nullptr);
    // The existing VIDEO_TS.IFO and VOB make the build ask exactly once; declining stops it and
    // leaves the old VOB as it was.
    EXPECT_FALSE(build.Run(TwoBlackSlides(dir.Path()), dir / "dvd", 1));
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_NE(user.questions[0].find("A DVD Video already exists under"), std::string::npos);
    EXPECT_EQ(test::ReadFileText(dir / "dvd/VIDEO_TS/VTS_01_1.VOB"), "old");
}

TEST(SlideShowBuild, WritesOneTitleSetAndRemovesLaterOnes) {
    TempDir dir;
    const std::string videoTs = dir / "dvd/VIDEO_TS";
    fs::create_directories(videoTs);
    // Title sets 2 and 3 of an earlier, longer build.
    for (const char* name : {"VTS_02_1.VOB", "VTS_02_0.IFO", "VTS_03_1.VOB", "VIDEO_TS.IFO"})
        WriteFileText(videoTs + "/" + name, "earlier build");
    CRecordingUser user(true);
    CSlideShowBuild build(SmallParams(), user, nullptr);
    // The one question about the earlier DVD is answered yes, so the build goes on and writes
    // title set 1.
    ASSERT_TRUE(build.Run(TwoBlackSlides(dir.Path()), dir / "dvd", 1)) << (user.messages.empty() ? "" : user.messages[0]);
    EXPECT_EQ(user.questions.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "dvd/AUDIO_TS"));
    // Title set 1 and the VIDEO_TS files must each be more than 2048 bytes, larger than the
    // "earlier build" text they replace.
    for (const char* name : {"VTS_01_1.VOB", "VTS_01_0.IFO", "VTS_01_0.BUP", "VIDEO_TS.IFO", "VIDEO_TS.BUP"})
        EXPECT_GT(fs::file_size(videoTs + "/" + name), 2048u) << name;
    // The title sets beyond the new single title are removed, not kept beside it.
    for (const char* name : {"VTS_02_1.VOB", "VTS_02_0.IFO", "VTS_03_1.VOB"})
        EXPECT_FALSE(fs::exists(videoTs + "/" + name)) << name;
    EXPECT_EQ(build.Params().titleSeconds[0], 4);
    EXPECT_EQ(build.Params().titleAudioKind[0], AudioKind::kMpeg);
    EXPECT_LE(build.Params().videoBitRate, 6500000.0);
}

TEST(SlideShowBuild, AProjectIsASourceOfAVideoJob) {
    TempDir dir;
    const std::string project = dir / "My Show.QXS";
    CProjectProblem problem;
    ASSERT_TRUE(CSlideShowProject::Save(project, TwoBlackSlides(dir.Path()), problem)) << problem.what;

    JobEntry entry;
    std::string message;
    // The saved project is probed like a video file: it is marked as a slide show, lasts the 4 s
    // of its two slides, and keeps its own path.
    ASSERT_TRUE(ProbeJobEntry(project, entry, message)) << message;
    EXPECT_TRUE(entry.slideShow);
    EXPECT_EQ(entry.durationSeconds, 4);
    EXPECT_EQ(entry.path, project);

    WriteFileText(dir / "other.qxs", "[General]\nID=NotAShow\n");
    JobEntry refused;
    EXPECT_FALSE(ProbeJobEntry(dir / "other.qxs", refused, message));
    // rfind at 0 checks that the message begins with this text followed by the refused file's
    // path.
    EXPECT_EQ(message.rfind("Unable to open the video file of " + (dir / "other.qxs"), 0), 0u) << message;

    CVideoJob job;
    ASSERT_TRUE(job.Add(entry));
    CRecordingUser user(true);
    CVideoBuild build(SmallParams(), user, nullptr);
    // A job holding the project builds through CVideoBuild like any other source.
    ASSERT_TRUE(build.Run(job, dir / "dvd", 1)) << (user.messages.empty() ? "" : user.messages[0]);
    EXPECT_GT(fs::file_size(dir / "dvd/VIDEO_TS/VTS_01_1.VOB"), 2048u);
    EXPECT_GT(fs::file_size(dir / "dvd/VIDEO_TS/VIDEO_TS.IFO"), 2048u);
}

}  // namespace
}  // namespace lumivale
