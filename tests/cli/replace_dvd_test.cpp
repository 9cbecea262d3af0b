// Replacing a DVD with `lumivale video -y`: whatever stops the new build
// (Ctrl-C, SIGKILL, a full disk, a disk too small for both DVDs), the earlier
// DVD stays byte for byte and plays; a finished build takes its place and
// leaves nothing of its own behind.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <map>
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

// Every file under `folder` (hidden ones too) with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = test::ReadFileBytes(e.path());
    return files;
}

std::vector<std::string> Names(const std::map<std::string, std::vector<uint8_t>>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

int LsdvdTitles(const std::string& dvdFolder) {
    const auto checked = test::VerifyDvd(dvdFolder);
    EXPECT_EQ(checked.status, 0) << checked.output;
    const auto r = test::Run("lsdvd " + Quote(dvdFolder) + " 2>/dev/null");
    const std::regex title(R"(Title: \d+, Length:)");
    return int(std::distance(std::sregex_iterator(r.output.begin(), r.output.end(), title), std::sregex_iterator()));
}

class ReplaceDvd : public ::testing::Test {
protected:
    void SetUp() override {
        LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
        LUMIVALE_REQUIRE_PROGRAM("lsdvd");
        clip = dir / "c.mp4";
        ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                            "sine=frequency=300:sample_rate=48000 -t 2 -c:v mpeg4 -c:a aac " + Quote(clip))
                      .status,
                  0);
        // Long enough that a build of it is still coding when it is stopped.
        longClip = dir / "long.mkv";
        ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 60 "
                            "-c:v mpeg4 " + Quote(longClip))
                      .status,
                  0);
    }

    // The earlier DVD: two titles.
    void MakeEarlierDvd(const std::string& out) {
        ASSERT_EQ(test::Run(Lumivale() + " video -y " + Quote(clip) + " " + Quote(clip) + " -o " + Quote(out)).status,
                  0);
        ASSERT_EQ(LsdvdTitles(out), 2);
    }

    // A replacing build of the long clip run in the background and sent
    // `signal` once it is writing its VOB.
    test::CommandResult StopReplacingBuild(const std::string& out, const char* signal) {
        const std::string writing = out + "/.VIDEO_TS.building/VTS_01_1.VOB";
        return test::Run("sh -c " + Quote(Lumivale() + " video -y " + Quote(longClip) + " -o " + Quote(out) +
                                          " & p=$!; i=0; while [ ! -s " + Quote(writing) +
                                          " ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; kill -" +
                                          signal + " $p; wait $p"));
    }

    TempDir dir;
    std::string clip, longClip;
};

TEST_F(ReplaceDvd, AStoppedOrFailedBuildLeavesTheEarlierDvdAsItWas) {
    const std::string out = dir / "DVD";
    MakeEarlierDvd(out);
    const auto before = Snapshot(out);
    // Nothing of a build is left in a folder it finished in.
    EXPECT_EQ(Names(before), (std::vector<std::string>{"VIDEO_TS/VIDEO_TS.BUP", "VIDEO_TS/VIDEO_TS.IFO",
                                                       "VIDEO_TS/VTS_01_0.BUP", "VIDEO_TS/VTS_01_0.IFO",
                                                       "VIDEO_TS/VTS_01_1.VOB", "VIDEO_TS/VTS_02_0.BUP",
                                                       "VIDEO_TS/VTS_02_0.IFO", "VIDEO_TS/VTS_02_1.VOB"}));

    // Ctrl-C: the build stops, says the earlier DVD is unchanged, and clears
    // its own files at once.
    const auto interrupted = StopReplacingBuild(out, "INT");
    EXPECT_EQ(interrupted.status, 1) << interrupted.output;
    EXPECT_NE(interrupted.output.find("is unchanged"), std::string::npos) << interrupted.output;
    EXPECT_TRUE(Snapshot(out) == before) << interrupted.output;

    // A disk that fills up (a file-size limit makes every write past 1 MiB
    // fail as a full disk does).
    const auto full = test::Run("bash -c " + Quote("trap '' XFSZ; ulimit -f 1024; " + Lumivale() + " video -y " +
                                                   Quote(longClip) + " -o " + Quote(out)));
    EXPECT_EQ(full.status, 1) << full.output;
    EXPECT_NE(full.output.find("Unable to write file"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("is unchanged"), std::string::npos) << full.output;
    EXPECT_TRUE(Snapshot(out) == before);

    // SIGKILL: nothing can be cleared at once, but the DVD is whole, and the
    // next build that takes the folder (here one refused for lack of --yes)
    // clears what the killed one left.
    const auto killed = StopReplacingBuild(out, "KILL");
    EXPECT_NE(killed.status, 0);
    EXPECT_TRUE(fs::exists(out + "/.VIDEO_TS.building"));
    for (const auto& [name, bytes] : before) EXPECT_TRUE(test::ReadFileBytes(out + "/" + name) == bytes) << name;
    const auto next = test::Run(Lumivale() + " video " + Quote(clip) + " -o " + Quote(out));
    EXPECT_EQ(next.status, 1) << next.output;
    EXPECT_NE(next.output.find("already exists"), std::string::npos) << next.output;
    EXPECT_TRUE(Snapshot(out) == before);
    EXPECT_EQ(LsdvdTitles(out), 2);

    // A build that finishes replaces the DVD and leaves nothing else.
    const auto replaced = test::Run(Lumivale() + " video -y " + Quote(clip) + " -o " + Quote(out));
    ASSERT_EQ(replaced.status, 0) << replaced.output;
    EXPECT_EQ(LsdvdTitles(out), 1);
    EXPECT_EQ(Names(Snapshot(out)),
              (std::vector<std::string>{"VIDEO_TS/VIDEO_TS.BUP", "VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VTS_01_0.BUP",
                                        "VIDEO_TS/VTS_01_0.IFO", "VIDEO_TS/VTS_01_1.VOB"}));
}

// A DVD folder given as the source of a build into itself is read whole
// before it is replaced: its titles come out again.
TEST_F(ReplaceDvd, ADvdRebuiltFromItselfKeepsItsTitles) {
    const std::string out = dir / "DVD";
    MakeEarlierDvd(out);
    const auto rebuilt = test::Run(Lumivale() + " video -y " + Quote(out) + " -o " + Quote(out));
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.output;
    EXPECT_EQ(LsdvdTitles(out), 2);
    const auto r = test::Run("lsdvd " + Quote(out) + " 2>/dev/null");
    const std::regex length(R"(Length: 00:00:0([\d.]+))");
    int titles = 0;
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), length), end; it != end; ++it, ++titles)
        EXPECT_NEAR(std::stod((*it)[1]), 2.0, 0.2) << r.output;
    EXPECT_EQ(titles, 2) << r.output;
}

// On a file system that cannot hold the new DVD beside the earlier one the
// build says so before it touches anything; removing the earlier DVD first
// is the user's own choice (--remove-earlier-first). A small tmpfs stands
// for the full disk (mounting needs root; elsewhere the test is skipped).
TEST_F(ReplaceDvd, ADiskTooSmallForBothIsSaidAndRemovingFirstIsChosen) {
    const std::string mountPoint = dir / "small";
    fs::create_directory(mountPoint);
    if (::geteuid() != 0 || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=160m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    const std::string out = mountPoint + "/DVD";
    MakeEarlierDvd(out);
    const auto before = Snapshot(out);
    const std::string filler = mountPoint + "/filler";
    auto fill = [&](int64_t leaveFree) {
        fs::remove(filler);
        const auto space = fs::space(mountPoint);
        const int64_t size = int64_t(space.available) - leaveFree;
        ASSERT_GT(size, 0);
        ASSERT_EQ(test::Run("fallocate -l " + std::to_string(size) + " " + Quote(filler)).status, 0);
    };

    // No room at all: the build is refused with the sizes.
    fill(64 * 1024);
    const auto none = test::Run(Lumivale() + " video -y " + Quote(longClip) + " -o " + Quote(out));
    EXPECT_EQ(none.status, 1) << none.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(none.output, m, std::regex(R"(needs about (\d+) MB, and 0 MB are free)")))
        << none.output;
    const int64_t needed = std::stoll(m[1]) * 1000000;
    EXPECT_TRUE(Snapshot(out) == before);

    // Room for the new DVD only once the earlier one is gone: asked, and
    // without the choice nothing is touched.
    const int64_t earlier = int64_t(fs::file_size(out + "/VIDEO_TS/VTS_01_1.VOB") +
                                    fs::file_size(out + "/VIDEO_TS/VTS_02_1.VOB"));
    ASSERT_GT(earlier, 2000000);
    fill(needed - earlier / 2);
    const auto asked = test::Run(Lumivale() + " video -y " + Quote(longClip) + " -o " + Quote(out));
    EXPECT_EQ(asked.status, 1) << asked.output;
    EXPECT_NE(asked.output.find("Remove the earlier DVD first to make room?"), std::string::npos) << asked.output;
    EXPECT_NE(asked.output.find("--remove-earlier-first"), std::string::npos) << asked.output;
    EXPECT_TRUE(Snapshot(out) == before);

    const auto removed = test::Run(Lumivale() + " video -y --remove-earlier-first " + Quote(longClip) + " -o " +
                                   Quote(out));
    EXPECT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(LsdvdTitles(out), 1);
}

}  // namespace
}  // namespace lumivale
