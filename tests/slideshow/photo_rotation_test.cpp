// Turning a photo: the copy's name, its pixels turned the right way, and the
// original left as it was.

#include "slideshow/photo_rotation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/image_reader.h"
#include "platform/jpeg_writer.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

TEST(PhotoRotation, TheCopyIsNamedAfterThePhotoWithDashR) {
    const std::pair<const char*, const char*> cases[] = {
        {"/photos/beach.JPG", "/photos/beach-r.jpg"},
        {"/photos/beach-r.jpg", "/photos/beach-r-r.jpg"},
        {"/photos/scan.tiff", "/photos/scan-r.jpg"},
        {"/a.b/noextension", "/a.b/noextension-r.jpg"},
        {"/photos/.hidden", "/photos/.hidden-r.jpg"},
        {"relative.png", "relative-r.jpg"},
    };
    for (const auto& [path, rotated] : cases) EXPECT_EQ(RotatedPhotoPath(path), rotated);
}

// A 64x32 picture: red on the left half, blue on the right, green in the top
// left corner block, so every turn puts the colours somewhere else.
RgbImage Marked() {
    RgbImage image;
    image.width = 64;
    image.height = 32;
    image.rgb.resize(64 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &image.rgb[size_t(y * 64 + x) * 3];
            const bool corner = x < 16 && y < 16;
            p[0] = !corner && x < 32 ? 230 : 20;
            p[1] = corner ? 230 : 20;
            p[2] = x >= 32 ? 230 : 20;
        }
    return image;
}

// The dominant colour (0 red, 1 green, 2 blue) at (x, y).
int ColourAt(const RgbImage& image, int x, int y) {
    const uint8_t* p = &image.rgb[size_t(y * image.width + x) * 3];
    return p[0] > p[1] && p[0] > p[2] ? 0 : p[1] > p[2] ? 1 : 2;
}

TEST(PhotoRotation, EachTurnIsWrittenAsAnUprightJpegBesideTheOriginal) {
    test::TempDir dir;
    const std::string photo = dir.Path() + "/marked.jpg";
    ASSERT_EQ(WriteJpegFile(photo, Marked(), 95), 1);
    const auto original = test::ReadFileBytes(photo);
    struct Case {
        PhotoTurn turn;
        int width, height;
        // Colours at the picture's top-left, top-right and bottom-left corners.
        int topLeft, topRight, bottomLeft;
    };
    const Case cases[] = {
        {PhotoTurn::kClockwise90, 32, 64, 0, 1, 2},
        {PhotoTurn::k180, 64, 32, 2, 0, 2},
        {PhotoTurn::kCounterClockwise90, 32, 64, 2, 2, 1},
    };
    for (const Case& c : cases) {
        std::string rotated, error;
        ASSERT_TRUE(RotatePhoto(photo, c.turn, rotated, error)) << error;
        EXPECT_EQ(rotated, dir.Path() + "/marked-r.jpg");
        RgbImage out;
        ASSERT_EQ(ReadImageFile(rotated, out), 1);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(ColourAt(out, 2, 2), c.topLeft);
        EXPECT_EQ(ColourAt(out, out.width - 3, 2), c.topRight);
        EXPECT_EQ(ColourAt(out, 2, out.height - 3), c.bottomLeft);
    }
    EXPECT_EQ(test::ReadFileBytes(photo), original);
}

TEST(PhotoRotation, APhotoThatCannotBeReadOrWrittenLeavesNoCopy) {
    test::TempDir dir;
    const std::string broken = dir.Path() + "/broken.jpg";
    test::WriteFileText(broken, "not a picture");
    std::string rotated = "unchanged", error;
    EXPECT_FALSE(RotatePhoto(broken, PhotoTurn::k180, rotated, error));
    EXPECT_EQ(rotated, "unchanged");
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/broken-r.jpg"));
    // A folder that cannot be written: no copy and no half file.
    EXPECT_EQ(WriteJpegFile(dir.Path() + "/missing/x.jpg", Marked(), 80, &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/missing"));
}

}  // namespace
}  // namespace lumivale
