// The camcorder job's rules without a camcorder: scene lengths and footage
// numbers, and the transport buttons driven against a simulated tape.

#include "authoring/camcorder_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "authoring/vcr_control.h"
#include "core/ui_text.h"
#include "media/capture_device.h"
#include "media/simulated_vcr.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

class CRecordingUser : public CVideoBuildUser {
public:
    bool AskReplace(const std::string&) override { return false; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

TEST(CamcorderBuild, SceneLengthIsKeptWithinOneSecondAndTwoHours) {
    const struct {
        int given, kept;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {8, 8}, {7200, 7200}, {7201, 7200}, {9000, 7200}};
    for (const auto& c : cases) EXPECT_EQ(ClampSceneSeconds(c.given), c.kept) << c.given;
}

// Two hours of scenes always fit the disc: the first scene gets the
// two-hour rate, each later one the room left for the rest of the two hours,
// and once the disc is full a scene is given no usable rate (the build then
// refuses it) instead of overflowing the disc.
TEST(CamcorderBuild, ScenesAreBudgetedSoThatTwoHoursFitTheDisc) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        CDVDParams disc;
        disc.compressAudio = compressed ? 1 : 0;
        CDVDParams first = disc;
        SetSceneBudget(first, 600, 0, 0.0);
        EXPECT_NEAR(first.videoBitRate, compressed ? 4134558.9 : 3291183.9, 1.0);

        // Scenes as long as the longest a capture takes, and shorter ones:
        // what each writes is its budget's share for its own length.
        for (const std::vector<int>& scenes : {std::vector<int>{7200, 7200, 7200}, {600, 3000, 1800, 1800, 600}}) {
            int64_t keptBytes = 0;
            double keptSeconds = 0.0;
            int fitted = 0;
            for (const int seconds : scenes) {
                CDVDParams scene = disc;
                SetSceneBudget(scene, seconds, keptBytes, keptSeconds);
                if (scene.videoBitRate < kMinVideoBitRate) break;  // refused
                EXPECT_GE(scene.videoBitRate, first.videoBitRate - 1.0);
                keptBytes += int64_t(scene.EstimatedBytes() * seconds / scene.titleSeconds[0]);
                keptSeconds += seconds;
                ++fitted;
            }
            EXPECT_LE(keptBytes, 4700000000LL);
            EXPECT_GE(keptSeconds, 7200.0);
            EXPECT_LT(fitted, int(scenes.size()));  // the scene past two hours does not fit
        }
        // Earlier scenes that took more than their share (coded at a higher
        // rate) leave the later ones less, never more than the disc holds.
        CDVDParams late = disc;
        SetSceneBudget(late, 3600, 3500000000LL, 1200.0);
        EXPECT_LT(late.videoBitRate, first.videoBitRate);
        EXPECT_LE(3500000000.0 + late.EstimatedBytes() * 3600.0 / late.titleSeconds[0], 4.7e9);
    }
}

TEST(CamcorderBuild, OnlyFootageOneToFortyNineIsCaptured) {
    EXPECT_FALSE(FootageCapturable(0));
    EXPECT_TRUE(FootageCapturable(1));
    EXPECT_TRUE(FootageCapturable(49));
    EXPECT_FALSE(FootageCapturable(50));
}

// Footage 50 captures nothing: the user is told, and the folder is not
// even made.
TEST(CamcorderBuild, FootageFiftyCapturesNothingAndSaysSo) {
    test::TempDir dir;
    CRecordingUser user;
    CCamcorderBuild build(CDVDParams{}, user, nullptr);
    CaptureDevice device;
    device.kind = ECaptureKind::kFile;
    device.name = "file:" + (dir / "none.dv");
    CSimulatedVcr tape(20.0);
    EXPECT_FALSE(build.Capture(device, &tape, 50, 8, true, dir / "dvd"));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0], FormatText(text::kSceneNotCaptured, 50));
    EXPECT_FALSE(std::filesystem::exists(dir / "dvd"));
    EXPECT_EQ(tape.Mode(), ETransportMode::kStop);  // "Play and Capture" did not start the tape
}

// "Play and Capture" with a file standing in for the camcorder: the tape
// plays while the scene is captured and stops with it.
TEST(CamcorderBuild, PlayAndCaptureRunsTheTapeForTheScene) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    test::TempDir dir;
    const std::string tape = dir / "tape.dv";
    const auto made = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "
                                "sine=sample_rate=48000 -t 3 -target ntsc-dv -ac 2 " + test::Quote(tape));
    ASSERT_EQ(made.status, 0) << made.output;
    CaptureDevice device;
    std::string error;
    ASSERT_TRUE(FindCaptureDevice("file:" + tape, {}, device, error)) << error;
    CSimulatedVcr vcr(3.0);
    CDVDParams params;
    SetTvFormat(params, 2, 0, 0);  // 352 x 240: quick to code
    CRecordingUser user;
    CCamcorderBuild build(params, user, nullptr);
    ASSERT_TRUE(build.Capture(device, &vcr, 1, 1, true, dir / "dvd")) << ::testing::PrintToString(user.messages);
    EXPECT_NEAR(build.TitleSeconds(), 1.0, 0.05);
    EXPECT_EQ(vcr.Mode(), ETransportMode::kStop);
    EXPECT_GE(vcr.TapeSeconds(), 1.0);
    EXPECT_LT(vcr.TapeSeconds(), 3.0);
    EXPECT_TRUE(std::filesystem::exists(dir / "dvd/VIDEO_TS/VTS_01_1.VOB"));
}

TEST(VcrControl, DeviceTypesGiveTheFlagAndTheWarning) {
    const struct {
        int deviceType;
        bool tape;
        int flag;
        int warning;
    } cases[] = {
        {kDeviceTypeVcr, true, 1, 0},
        {kDeviceTypeVcr, false, 1, text::kNoTapeVcrDisabled},
        {kDeviceTypeCamera, true, 0, text::kNotVcrModeVcrDisabled},
        {kDeviceTypeNone, true, 2, text::kNotVcrModeVcrDisabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceType);
        CSimulatedVcr vcr(60.0, c.tape, c.deviceType);
        CVcrControl control(vcr);
        EXPECT_EQ(control.Check(), c.warning);
        EXPECT_EQ(control.VcrFlag(), c.flag);
        EXPECT_EQ(control.Enabled(), c.warning == 0);
        // Disabled buttons send nothing.
        EXPECT_EQ(control.Press(ETransportMode::kPlay), c.warning == 0);
        EXPECT_EQ(vcr.Mode(), c.warning == 0 ? ETransportMode::kPlay : ETransportMode::kStop);
    }
}

TEST(VcrControl, ButtonsSendTheirModesAndMoveTheTape) {
    double now = 100.0;
    CSimulatedVcr vcr(60.0, true, kDeviceTypeVcr, [&now] { return now; });
    CVcrControl control(vcr);
    ASSERT_EQ(control.Check(), 0);
    EXPECT_EQ(static_cast<int>(ETransportMode::kPlay), 4296);
    EXPECT_DOUBLE_EQ(vcr.TapeSeconds(), 0.0);

    const struct {
        ETransportMode mode;
        double seconds;  // spent in the mode
        double tapeAfter;
    } steps[] = {
        {ETransportMode::kPlay, 3.0, 3.0},
        {ETransportMode::kPause, 5.0, 3.0},
        {ETransportMode::kFastForward, 2.0, 23.0},
        {ETransportMode::kFastPlayForward, 1.0, 28.0},
        {ETransportMode::kRewind, 1.0, 18.0},
        {ETransportMode::kFastPlayReverse, 2.0, 8.0},
        {ETransportMode::kFastForward, 30.0, 60.0},  // stops at the tape's end
        {ETransportMode::kRewind, 30.0, 0.0},        // and at its start
        {ETransportMode::kStop, 4.0, 0.0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(GetText(TransportModeText(s.mode)));
        EXPECT_TRUE(control.Press(s.mode));
        EXPECT_EQ(vcr.Mode(), s.mode);
        now += s.seconds;
        EXPECT_DOUBLE_EQ(vcr.TapeSeconds(), s.tapeAfter);
    }
    control.Press(ETransportMode::kPlay);
    control.StopTape();
    EXPECT_EQ(vcr.Mode(), ETransportMode::kStop);
}

}  // namespace
}  // namespace lumivale
