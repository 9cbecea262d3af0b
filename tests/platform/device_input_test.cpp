// Capture inputs come from libavdevice, which the program opens only when a
// capture starts: through it a device input ("lavfi" stands in for a
// camera here) delivers pictures, and a device format that does not exist
// is named in the error.

#include <gtest/gtest.h>

#include <string>

#include "platform/ffmpeg_decoder.h"

namespace lumivale {
namespace {

TEST(DeviceInput, OpensAnInputOfTheDeviceLibraryAndRefusesAnUnknownOne) {
    CFfmpegDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.OpenDevice("lavfi", "testsrc=size=64x48:rate=25:duration=0.4", {}, &error)) << error;
    EXPECT_TRUE(decoder.Info().hasVideo);
    EXPECT_EQ(decoder.Info().width, 64);
    int pictures = 0;
    DecodedItem item;
    while (decoder.Next(item) != kDecodedEnd) {
        ASSERT_NE(item.kind, kDecodedError);
        if (item.kind == kDecodedVideo) ++pictures;
    }
    EXPECT_EQ(pictures, 10);

    CFfmpegDecoder other;
    EXPECT_FALSE(other.OpenDevice("no_such_camera", "x", {}, &error));
    EXPECT_NE(error.find("no_such_camera"), std::string::npos) << error;
}

}  // namespace
}  // namespace lumivale
