// The capture inputs as the kernel lists them, read from a made-up sysfs
// and procfs.

#include "platform/capture_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

namespace fs = std::filesystem;

// Only the three videoN nodes come back, sorted by their number, so video10 follows video2 though
// text order would put it first; vbi0 is left out.
TEST(CaptureInputs, V4l2DevicesInNumberOrderWithTheirNames) {
    test::TempDir root;
    for (const char* node : {"video10", "video2", "video0", "vbi0"}) {
        const std::string folder = root / ("class/video4linux/" + std::string(node));
        fs::create_directories(folder);
        // Each name file ends in a newline that the expected names lack, so the listing has to
        // drop it.
        test::WriteFileText(folder + "/name", std::string("cam ") + node + "\n");
    }
    const std::vector<CaptureInput> inputs = ListV4l2Inputs(root.Path());
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].device, "/dev/video0");
    EXPECT_EQ(inputs[0].name, "cam video0");
    EXPECT_EQ(inputs[1].device, "/dev/video2");
    EXPECT_EQ(inputs[2].device, "/dev/video10");
    // A root without these folders gives an empty list rather than an error.
    EXPECT_TRUE(ListV4l2Inputs(root / "nothing").empty());
}

TEST(CaptureInputs, AlsaDevicesThatCapture) {
    test::TempDir root;
    fs::create_directories(root / "asound");
    // Only lines that say capture count, so the HDMI line is dropped; its card-device pair such as
    // 01-00 becomes hw:1,0, and the first name field is the name.
    test::WriteFileText(root / "asound/pcm",
                        "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
                        "00-03: HDMI 0 : HDMI 0 : playback 1\n"
                        "01-00: USB Audio : USB Audio : capture 1\n");
    const std::vector<CaptureInput> inputs = ListAlsaInputs(root.Path());
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].device, "hw:0,0");
    EXPECT_EQ(inputs[0].name, "ALC892 Analog");
    EXPECT_EQ(inputs[1].device, "hw:1,0");
    EXPECT_EQ(inputs[1].name, "USB Audio");
    EXPECT_TRUE(ListAlsaInputs(root / "nothing").empty());
}

}  // namespace
}  // namespace lumivale
