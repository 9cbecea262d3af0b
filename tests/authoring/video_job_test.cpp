#include "authoring/video_job.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "authoring/disc_plan.h"
#include "authoring/dvd_choices.h"
#include "authoring/dvd_folder.h"
#include "authoring/dvd_staging.h"
#include "authoring/messages.h"
#include "core/ui_text.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileText;

JobEntry Source(const std::string& path, int seconds) {
    JobEntry e;
    e.path = path;
    e.durationSeconds = seconds;
    return e;
}

TEST(VideoJob, ListLimitsRangesAndTotal) {
    CVideoJob job;
    for (int i = 0; i < kMaxJobEntries; ++i) ASSERT_TRUE(job.Add(Source("/v" + std::to_string(i), 100)));
    EXPECT_FALSE(job.Add(Source("/v50", 100)));  // the 51st source is refused
    EXPECT_EQ(job.Entries().size(), 50u);
    EXPECT_EQ(job.TotalSeconds(), 5000);

    ASSERT_TRUE(job.SetRange(0, 30, 70));
    ASSERT_TRUE(job.SetRange(1, 80, 20));    // end before start counts nothing
    ASSERT_TRUE(job.SetRange(2, 10, 500));   // end kept within the duration
    EXPECT_EQ(job.Entries()[2].endSeconds, 100);
    EXPECT_EQ(job.TotalSeconds(), 5000 - 3 * 100 + 40 + 0 + 90);
    ASSERT_TRUE(job.Remove(0));
    EXPECT_EQ(job.Entries().front().path, "/v1");
}

TEST(VideoJob, FormatsColumns) {
    EXPECT_EQ(FormatHms(0), "00:00:00");
    EXPECT_EQ(FormatHms(3723), "01:02:03");
    EXPECT_STREQ(JobAudioText(JobAudio::Ac3), "AC3");
    EXPECT_STREQ(JobAudioText(JobAudio::None), "No Audio");
}

TEST(DvdFolder, ChecksAndClearsTitleSets) {
    TempDir dir;
    std::string failed;
    ASSERT_TRUE(PrepareDvdFolder(dir.Path(), failed));
    EXPECT_TRUE(fs::is_directory(dir / "AUDIO_TS"));
    const std::string vts = VideoTsFolder(dir.Path());
    EXPECT_FALSE(DvdExists(vts));

    // An earlier build of five titles.
    for (int t = 1; t <= 5; ++t)
        for (const char* suffix : {"_1.VOB", "_2.VOB", "_0.IFO", "_0.BUP"})
            WriteFileText(vts + "/VTS_0" + std::to_string(t) + suffix, "x");
    WriteFileText(vts + "/VIDEO_TS.IFO", "x");
    WriteFileText(vts + "/VIDEO_TS.BUP", "x");
    EXPECT_TRUE(DvdExists(vts));

    ASSERT_TRUE(CheckOutputFiles(vts, 1, 2, failed));
    EXPECT_EQ(test::ReadFileText(vts + "/VTS_01_1.VOB"), "x");  // the check changes nothing
    EXPECT_FALSE(fs::exists(vts + "/VTS_06_1.VOB"));
    ASSERT_TRUE(CheckOutputFiles(vts, 6, 1, failed));
    EXPECT_FALSE(fs::exists(vts + "/VTS_06_1.VOB"));            // nor leaves empty files

    // Beside them, files no build makes: a title set's name in lower case
    // (a different file on this folder), a part beyond 9, a notes file.
    for (const char* other : {"/vts_04_1.vob", "/VTS_04_10.VOB", "/VTS_04_1.VOB.txt", "/notes.txt"})
        WriteFileText(vts + other, "x");
    DeleteTitleSets(vts, 3);
    EXPECT_TRUE(fs::exists(vts + "/VTS_02_2.VOB"));
    EXPECT_TRUE(fs::exists(vts + "/VTS_01_0.IFO"));
    EXPECT_FALSE(fs::exists(vts + "/VTS_03_1.VOB"));
    EXPECT_FALSE(fs::exists(vts + "/VTS_04_2.VOB"));
    EXPECT_FALSE(fs::exists(vts + "/VTS_05_0.BUP"));
    EXPECT_FALSE(fs::exists(vts + "/VIDEO_TS.IFO"));
    for (const char* other : {"/vts_04_1.vob", "/VTS_04_10.VOB", "/VTS_04_1.VOB.txt", "/notes.txt"})
        EXPECT_TRUE(fs::exists(vts + other)) << other;

    fs::create_directory(vts + "/VTS_07_1.VOB");  // a folder cannot be written as a file
    EXPECT_FALSE(CheckOutputFiles(vts, 6, 2, failed));
    EXPECT_EQ(failed, vts + "/VTS_07_1.VOB");
}

// A build writes beside the DVD it replaces: the kept files are there for
// it (IFOs as copies, since a build rewrites them), the earlier DVD is
// untouched until the swap, and a swap cut short by a kill is undone by the
// next build that takes the folder.
TEST(DvdStaging, BuildsBesideTheEarlierDvdAndSwapsItIn) {
    TempDir dir;
    std::string failed;
    ASSERT_TRUE(PrepareDvdFolder(dir.Path(), failed));
    const std::string vts = VideoTsFolder(dir.Path());
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_1.VOB", "VTS_02_0.IFO", "VTS_02_1.VOB", "VIDEO_TS.IFO", "notes.txt"})
        WriteFileText(vts + "/" + name, std::string("old ") + name);
    {
        CDvdStaging staging;
        ASSERT_TRUE(staging.Lock(dir.Path()));
        CDvdStaging second;
        EXPECT_FALSE(second.Lock(dir.Path()));  // one build at a time
        ASSERT_TRUE(staging.Begin(2, failed)) << failed;
        const std::string work = staging.WorkFolder();
        EXPECT_EQ(test::ReadFileText(work + "/VTS_01_1.VOB"), "old VTS_01_1.VOB");
        EXPECT_EQ(test::ReadFileText(work + "/notes.txt"), "old notes.txt");
        EXPECT_FALSE(fs::exists(work + "/VTS_02_1.VOB"));
        EXPECT_FALSE(fs::exists(work + "/VIDEO_TS.IFO"));
        WriteFileText(work + "/VTS_01_0.IFO", "new");  // a rewrite of a kept IFO
        EXPECT_EQ(test::ReadFileText(vts + "/VTS_01_0.IFO"), "old VTS_01_0.IFO");
        // Not committed: the build's folder goes, the earlier DVD stays.
    }
    EXPECT_FALSE(fs::exists(dir / CDvdStaging::kWorkName));
    EXPECT_EQ(test::ReadFileText(vts + "/VTS_02_1.VOB"), "old VTS_02_1.VOB");
    EXPECT_FALSE(fs::exists(dir / CFolderLock::kLockFileName));
    {
        CDvdStaging staging;
        ASSERT_TRUE(staging.Lock(dir.Path()));
        ASSERT_TRUE(staging.Begin(2, failed));
        WriteFileText(staging.WorkFolder() + "/VTS_02_1.VOB", "new");
        ASSERT_TRUE(staging.Commit(failed)) << failed;
    }
    EXPECT_EQ(test::ReadFileText(vts + "/VTS_02_1.VOB"), "new");
    EXPECT_EQ(test::ReadFileText(vts + "/VTS_01_1.VOB"), "old VTS_01_1.VOB");
    EXPECT_FALSE(fs::exists(vts + "/VTS_02_0.IFO"));
    EXPECT_FALSE(fs::exists(dir / CDvdStaging::kWorkName));

    // Killed between the two renames of a swap: the DVD is back where it was.
    fs::rename(vts, dir / CDvdStaging::kReplacedName);
    fs::create_directory(dir / CDvdStaging::kWorkName);
    {
        CDvdStaging staging;
        ASSERT_TRUE(staging.Lock(dir.Path()));
    }
    EXPECT_EQ(test::ReadFileText(vts + "/VTS_02_1.VOB"), "new");
    EXPECT_FALSE(fs::exists(dir / CDvdStaging::kReplacedName));
    EXPECT_FALSE(fs::exists(dir / CDvdStaging::kWorkName));
}

// A dropped folder gives the video files in it and in its folders, in name
// order, whatever the case of their extension; nothing else.
TEST(VideoJob, ADroppedFolderIsSearchedForVideoFiles) {
    TempDir dir;
    fs::create_directories(dir.Path() + "/b/c");
    for (const char* name : {"b/c/clip.MP4", "a.mpg", "b/tape.dv", "notes.txt", "b/photo.jpg", "song.mp3", "x.vob"})
        WriteFileText(dir.Path() + "/" + name, "x");
    const std::vector<std::string> expected = {dir.Path() + "/a.mpg", dir.Path() + "/b/c/clip.MP4",
                                               dir.Path() + "/b/tape.dv", dir.Path() + "/x.vob"};
    EXPECT_EQ(FindMediaInFolder(dir.Path()), expected);
    EXPECT_TRUE(FindMediaInFolder(dir.Path() + "/missing").empty());
}

// Settings from a file are corrected before they reach a build, and the disc
// plan of a job grows with its length until the bit rate reaches its cap.
TEST(DvdChoices, OutOfRangeValuesAreCorrectedAndTheDiscPlanFollowsTheJob) {
    DvdChoices c;
    c.tv = "secam";
    c.discSize = "12abc";
    c.startTitle = 250;
    c.audioDelayMs = 99999;
    NormalizeDvdChoices(c);
    EXPECT_EQ(c.tv, "ntsc");
    EXPECT_EQ(c.discSize, "4.7G");
    EXPECT_EQ(c.startTitle, 99);
    EXPECT_EQ(c.audioDelayMs, 10000);
    c.discSize = "681984000";
    NormalizeDvdChoices(c);
    EXPECT_EQ(c.discSize, "681984000");

    CVideoJob job;
    EXPECT_EQ(PlanDisc(MakeDvdParams(DvdChoices{}), job).fillPercent, 0.0);
    JobEntry shortOne = Source("a.mpg", 600);
    shortOne.endSeconds = 600;
    job.Add(shortOne);
    const DiscPlan tenMinutes = PlanDisc(MakeDvdParams(DvdChoices{}), job);
    JobEntry longOne = Source("b.mpg", 7200);
    longOne.endSeconds = 7200;
    job.Add(longOne);
    const DiscPlan twoHours = PlanDisc(MakeDvdParams(DvdChoices{}), job);
    // Ten minutes get the highest rate and fill little; over two hours fill
    // nearly the whole disc at a lower rate.
    EXPECT_GT(tenMinutes.videoBitRate, twoHours.videoBitRate);
    EXPECT_LT(tenMinutes.fillPercent, 20.0);
    EXPECT_GT(twoHours.fillPercent, 85.0);
    EXPECT_LE(twoHours.fillPercent, 100.0);
}

// A disc size reads whole, in any of the forms a user writes; what is no
// size, or cannot hold a second of video, is refused.
TEST(DvdChoices, DiscSizesReadWholeAndTooSmallOnesAreRefused) {
    const struct {
        const char* text;
        bool ok;
        int64_t bytes;
    } cases[] = {
        {"4.7G", true, 4700000000LL},  {"4.7e9", true, 4700000000LL},  {"4700000000", true, 4700000000LL},
        {"8.5G", true, 8500000000LL},  {"8.5GB", true, 8500000000LL},  {"650M", true, 681984000LL},
        {"700M", true, 700000000LL},   {"1.47G", true, 1470000000LL},  {"2000000k", true, 2000000000LL},
        {"1000000", false, 1000000},   {"0", false, 0},                {"-5G", false, 0},
        {"", false, 0},                {"4.7 G", false, 0},            {"12abc", false, 0},
        {"nan", false, 0},             {"1e300", false, 0},            {"4.7T", false, 0},
    };
    for (const auto& c : cases) {
        int64_t bytes = -1;
        EXPECT_EQ(ParseDiscSize(c.text, bytes), c.ok) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    // "4.7e9" budgets as "4.7G" does.
    DvdChoices named, written;
    written.discSize = "4.7e9";
    CDVDParams a = MakeDvdParams(named), b = MakeDvdParams(written);
    a.titleCount = b.titleCount = 1;
    a.titleSeconds[0] = b.titleSeconds[0] = 3600;
    a.DeriveBitRate();
    b.DeriveBitRate();
    EXPECT_GT(a.videoBitRate, 4000000.0);
    EXPECT_EQ(a.videoBitRate, b.videoBitRate);
}

// What the DVD writers report is worded here, with the file it names and the
// system's reason.
TEST(DvdMessages, EachFailureIsWordedWithWhatItNames) {
    const struct {
        CDvdError error;
        std::string expected;
    } cases[] = {
        {{EDvdError::kCannotCreate, "/x/VTS_01_1.VOB", "No space left on device"},
         FormatText(text::kDvdCannotCreate, std::string("/x/VTS_01_1.VOB")) + " (No space left on device)"},
        {{EDvdError::kCannotWrite, "/x/VTS_01_0.IFO", ""}, FormatText(text::kDvdCannotWrite, std::string("/x/VTS_01_0.IFO"))},
        {{EDvdError::kCancelled, "", ""}, GetText(text::kDvdCancelled)},
        {{EDvdError::kDamagedTitleSet, "/x/VTS_02_0.IFO", ""},
         FormatText(text::kDvdDamagedTitleSet, std::string("/x/VTS_02_0.IFO"))},
        {{EDvdError::kNone, "", ""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DvdErrorText(c.error), c.expected) << DvdErrorName(c.error.code);
    EXPECT_NE(DvdErrorText({EDvdError::kCannotWrite, "/x/f", ""}).find("/x/f"), std::string::npos);
}

}  // namespace
}  // namespace lumivale
