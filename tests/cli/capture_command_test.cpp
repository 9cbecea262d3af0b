// `lumivale capture`, `capture-devices` and `vcr` end to end, with a
// recorded DV file standing in for a camcorder: scenes become title sets
// that lsdvd and ffmpeg read, of their length, with the sound in step, and
// captured in real time.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::TempDir;

constexpr double kNtscPicture = 1001.0 / 30000.0;

std::string Lumivale() { return Quote(test::BuiltProgram("lumivale")); }

// A DV tape of `seconds`: a test picture with one white picture every 4 s
// (from 4 s on), and silence with a 1 kHz beep starting with each flash.
std::string MakeTape(const TempDir& dir, int seconds) {
    const std::string path = dir / "tape.dv";
    const auto r = test::Run(
        "ffmpeg -v error -y -f lavfi -i \"testsrc2=size=720x480:rate=30000/1001,"
        "drawbox=enable='gte(t,1)*lt(mod(t,4),0.0334)':color=white:t=fill\" "
        "-f lavfi -i \"sine=f=1000:r=48000,volume=enable='gte(mod(t,4),0.1)+lt(t,1)':volume=0\" -t " +
        std::to_string(seconds) + " -target ntsc-dv -ac 2 " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

// The lengths of the titles lsdvd finds.
std::vector<double> TitleLengths(const std::string& dvdFolder) {
    const auto checked = test::VerifyDvd(dvdFolder);
    EXPECT_EQ(checked.status, 0) << checked.output;
    const auto r = test::Run("lsdvd " + Quote(dvdFolder) + " 2>/dev/null");
    const std::regex title(R"(Title: \d+, Length: (\d+):(\d+):([\d.]+))");
    std::vector<double> lengths;
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), title), end; it != end; ++it)
        lengths.push_back(std::stoi((*it)[1]) * 3600 + std::stoi((*it)[2]) * 60 + std::stod((*it)[3]));
    return lengths;
}

// The time (the VOB's own clock) of the first frame whose metadata `key`
// exceeds `above`, from an ffmpeg filter that prints it; -1 when none does.
double FirstTimeAbove(const std::string& vob, const std::string& streamAndFilter, const std::string& key,
                      double above) {
    const auto r = test::Run("ffmpeg -v error -copyts -i " + Quote(vob) + " " + streamAndFilter +
                             "metadata=print:key=" + key + ":file=- -f null - 2>/dev/null");
    std::istringstream lines(r.output);
    std::string line;
    double time = -1.0;
    const std::regex pts(R"(pts_time:([-\d.]+))");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, pts)) time = std::stod(m[1]);
        const size_t eq = line.find(key + "=");
        if (eq != std::string::npos && std::stod(line.substr(eq + key.size() + 1)) > above) return time;
    }
    return -1.0;
}

double FlashTime(const std::string& vob) {
    return FirstTimeAbove(vob, "-an -vf signalstats,", "lavfi.signalstats.YAVG", 200.0);
}

// 2 ms windows: the beep's first window is within 2 ms of its start.
double BeepTime(const std::string& vob) {
    return FirstTimeAbove(vob, "-vn -af asetnsamples=n=96,astats=metadata=1:reset=1,a",
                          "lavfi.astats.Overall.Peak_level", -40.0);
}

class CaptureCommand : public ::testing::Test {
protected:
    void SetUp() override {
        LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
        LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    }
    TempDir dir;
};

TEST_F(CaptureCommand, ScenesBecomeTitleSetsOfTheirLengthWithSoundInStepCapturedInRealTime) {
    const std::string tape = MakeTape(dir, 20);
    const std::string out = dir / "DVD";
    for (int scene = 1; scene <= 2; ++scene) {
        SCOPED_TRACE(scene);
        const auto start = std::chrono::steady_clock::now();
        const auto r = test::Run(Lumivale() + " capture --device " + Quote("file:" + tape) + " --length 8 --scene " +
                                 std::to_string(scene) + " -o " + Quote(out));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(r.status, 0) << r.output;
        // A camcorder sends in real time: a scene takes at least its length.
        EXPECT_GE(wall, 8.0) << r.output;
        EXPECT_NE(r.output.find("Footage " + std::to_string(scene) + " captured"), std::string::npos) << r.output;
        // What the scenes take of the disc is said after each one, as the
        // folder holds it.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"(scenes now take (\d+) MB, ([\d.]+)% of the disc)")))
            << r.output;
        uintmax_t bytes = 0;
        for (const auto& e : fs::directory_iterator(out + "/VIDEO_TS"))
            if (e.path().filename().string().rfind("VTS_", 0) == 0) bytes += e.file_size();
        EXPECT_EQ(std::stoll(m[1]), int64_t(bytes / 1000000)) << r.output;
        EXPECT_NEAR(std::stod(m[2]), double(bytes) * 100.0 / 4.7e9, 0.06) << r.output;
    }
    const std::vector<double> lengths = TitleLengths(out);
    ASSERT_EQ(lengths.size(), 2u);
    for (int scene = 1; scene <= 2; ++scene) {
        SCOPED_TRACE(scene);
        EXPECT_NEAR(lengths[size_t(scene - 1)], 8.0, 0.5);
        char name[32];
        std::snprintf(name, sizeof name, "/VIDEO_TS/VTS_%02d_1.VOB", scene);
        const std::string vob = out + name;
        const auto decode = test::Run("ffmpeg -v error -xerror -i " + Quote(vob) + " -f null -");
        EXPECT_EQ(decode.status, 0) << decode.output;
        const double flash = FlashTime(vob), beep = BeepTime(vob);
        ASSERT_GT(flash, 0.0);
        ASSERT_GT(beep, 0.0);
        // The tape's flash 4 s in, and its beep with it: within a picture.
        EXPECT_NEAR(flash - beep, 0.0, kNtscPicture) << "flash " << flash << " s, beep " << beep << " s";
        std::printf("scene %d: %.3f s, flash %.3f s, beep %.3f s\n", scene, lengths[size_t(scene - 1)], flash, beep);
    }
}

TEST_F(CaptureCommand, FootageFiftyCapturesNothing) {
    const std::string out = dir / "DVD";
    for (const char* scene : {"50", "0"}) {
        const auto r = test::Run(Lumivale() + " capture --device file:/nonexistent.dv --length 8 --scene " + scene +
                                 " -o " + Quote(out));
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find("Footage No. " + std::string(scene) + " is not captured"), std::string::npos)
            << r.output;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(CaptureCommand, WithoutADeviceBothCommandsSaySo) {
    // Only where this machine has no camcorder and no video device.
    for (const char* dev : {"/dev/video0", "/dev/fw0", "/dev/fw1", "/dev/raw1394"})
        if (fs::exists(dev)) GTEST_SKIP() << dev << " exists";
    const std::string noDevice = "Unable to initialize DV device";
    const auto list = test::Run(Lumivale() + " capture-devices");
    EXPECT_NE(list.status, 0);
    EXPECT_NE(list.output.find(noDevice), std::string::npos) << list.output;

    const std::string out = dir / "DVD";
    const auto capture = test::Run(Lumivale() + " capture --device 0 --length 5 -o " + Quote(out));
    EXPECT_NE(capture.status, 0);
    EXPECT_NE(capture.output.find(noDevice), std::string::npos) << capture.output;
    EXPECT_FALSE(fs::exists(out + "/VIDEO_TS/VTS_01_1.VOB"));

    const auto missing = test::Run(Lumivale() + " capture --device file:/nonexistent.dv --length 5 -o " + Quote(out));
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("Cannot capture from file:/nonexistent.dv"), std::string::npos) << missing.output;
}

TEST_F(CaptureCommand, VcrDrivesTheTapeOfAFileStandingInForACamcorder) {
    const std::string tape = MakeTape(dir, 2);
    const std::string device = Quote("file:" + tape);
    const auto status = test::Run(Lumivale() + " vcr " + device + " status");
    EXPECT_EQ(status.status, 0) << status.output;
    EXPECT_NE(status.output.find("Device type: VCR\nTape: present\nMode: Stop\nTape position: 00:00:00"),
              std::string::npos)
        << status.output;
    const auto play = test::Run(Lumivale() + " vcr " + device + " play");
    EXPECT_EQ(play.status, 0) << play.output;
    EXPECT_NE(play.output.find("Mode: Play"), std::string::npos) << play.output;
    const auto rewind = test::Run(Lumivale() + " vcr " + device + " rew");
    EXPECT_NE(rewind.output.find("Mode: Rewind"), std::string::npos) << rewind.output;
    EXPECT_NE(test::Run(Lumivale() + " vcr " + device + " eject").status, 0);
}

}  // namespace
}  // namespace lumivale
