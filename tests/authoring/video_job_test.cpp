#include "authoring/video_job.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "authoring/dvd_folder.h"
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

    DeleteTitleSets(vts, 3);
    EXPECT_TRUE(fs::exists(vts + "/VTS_02_2.VOB"));
    EXPECT_FALSE(fs::exists(vts + "/VTS_03_1.VOB"));
    EXPECT_FALSE(fs::exists(vts + "/VTS_05_0.BUP"));
    EXPECT_FALSE(fs::exists(vts + "/VIDEO_TS.IFO"));

    fs::create_directory(vts + "/VTS_07_1.VOB");  // a folder cannot be written as a file
    EXPECT_FALSE(CheckOutputFiles(vts, 6, 2, failed));
    EXPECT_EQ(failed, vts + "/VTS_07_1.VOB");
}

}  // namespace
}  // namespace lumivale
