// Image file reading: every format against FFmpeg's own decode of the same
// file, EXIF orientation against FFmpeg's rotation, and broken files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/image_reader.h"
#include "tests/common/ffmpeg_pictures.h"

using namespace lumivale;
using namespace lumivale::test;

namespace {

// FFmpeg's decode of a picture file as R, G, B bytes.
std::vector<uint8_t> ReferenceRgb(const TempDir& dir, const std::string& path) {
    const std::string raw = dir / "reference.rgb";
    if (!Ffmpeg("-i " + Quote(path) + " -f rawvideo -pix_fmt rgb24 " + Quote(raw))) return {};
    return ReadFileBytes(raw);
}

double MeanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

struct FormatCase {
    const char* file;
    const char* options;   // ffmpeg output options
    double tolerance;      // mean absolute difference allowed against FFmpeg's decode
};

}  // namespace

TEST(ImageReader, DecodesEveryFormatLikeFfmpeg) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    const FormatCase cases[] = {
        {"rgb.png", "-pix_fmt rgb24", 0},
        {"gray.png", "-pix_fmt gray", 0},
        {"deep.png", "-pix_fmt rgb48be", 0.6},
        {"palette.png", "-pix_fmt pal8", 0},
        {"full-chroma.jpg", "-pix_fmt yuvj444p -q:v 3", 2.0},
        // Chroma upsampling differs between the two decoders at sharp colour edges.
        {"photo.jpg", "-q:v 3", 8.0},
        {"gray.jpg", "-pix_fmt gray -q:v 3", 2.0},
        {"bgr24.bmp", "-pix_fmt bgr24", 0},
        {"bgra.bmp", "-pix_fmt bgra", 0},
        {"pal8.bmp", "-pix_fmt pal8", 0},
        {"rgb555.bmp", "-pix_fmt rgb555le", 0.6},
        {"rgb565.bmp", "-pix_fmt rgb565le", 0.6},
        {"mono.bmp", "-pix_fmt monob", 0},
        {"rgb.tif", "-pix_fmt rgb24", 0},
        {"deflate.tif", "-pix_fmt rgb24 -compression_algo deflate", 0},
        {"gray.tif", "-pix_fmt gray", 0},
        {"anim.gif", "", 0},
    };
    TempDir dir;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir / c.file;
        // An odd width catches row padding mistakes (BMP rows are 4-byte aligned).
        ASSERT_TRUE(MakePicture("testsrc2=size=64x48,scale=67:41", path, c.options));
        RgbImage image;
        std::string error;
        ASSERT_EQ(ReadImageFile(path, image, &error), 1) << error;
        EXPECT_EQ(image.width, 67);
        EXPECT_EQ(image.height, 41);
        EXPECT_LE(MeanAbsDiff(image.rgb, ReferenceRgb(dir, path)), c.tolerance);
    }
}

// Only an animation's first frame is decoded: a GIF cut after it (or one of
// thousands of frames) still reads, without touching the rest.
TEST(ImageReader, AnAnimatedGifGivesItsFirstFrameAlone) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    const std::string gif = dir / "anim.gif";
    ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=10 -t 4 " + test::Quote(gif)).status,
              0);
    RgbImage whole;
    ASSERT_EQ(ReadImageFile(gif, whole), 1);
    auto bytes = test::ReadFileBytes(gif);
    bytes.resize(bytes.size() / 2);  // the later frames cut off
    WriteFileBytes(dir / "cut.gif", bytes);
    RgbImage first;
    std::string error;
    ASSERT_EQ(ReadImageFile(dir / "cut.gif", first, &error), 1) << error;
    EXPECT_EQ(first.rgb, whole.rgb);
}

TEST(ImageReader, TopDownBmpIsReadTopRowFirst) {
    // A 2 x 2 top-down (negative height) 24-bit BMP: red, green / blue, white.
    std::vector<uint8_t> f(54 + 16, 0);
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i)); };
    f[0] = 'B'; f[1] = 'M';
    put32(2, uint32_t(f.size())); put32(10, 54); put32(14, 40); put32(18, 2);
    put32(22, uint32_t(-2)); f[26] = 1; f[28] = 24;
    const uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    std::copy(rows, rows + 16, f.begin() + 54);
    TempDir dir;
    WriteFileBytes(dir / "td.bmp", f);
    RgbImage image;
    ASSERT_EQ(ReadImageFile(dir / "td.bmp", image), 1);
    const std::vector<uint8_t> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(image.rgb, expected);
}

// A JPEG with an APP1 Exif segment carrying `orientation` (little-endian TIFF).
std::vector<uint8_t> WithExifOrientation(const std::vector<uint8_t>& jpeg, int orientation) {
    const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0,              // header, IFD at 8
                            1, 0,                                      // one entry
                            0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0,
                            0, 0, 0, 0};                               // no next IFD
    const size_t length = 2 + 6 + sizeof tiff;
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length),
                                'E', 'x', 'i', 'f', 0, 0};
    for (uint8_t b : tiff) out.push_back(b);
    for (size_t i = 2; i < jpeg.size(); ++i) out.push_back(jpeg[i]);  // after SOI
    return out;
}

TEST(ImageReader, JpegIsTurnedUprightByItsExifOrientation) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    // A wide picture, so that a rotation that is not done shows in the size too.
    ASSERT_TRUE(MakePicture("testsrc2=size=96x64", dir / "plain.jpg", "-q:v 2"));
    const std::vector<uint8_t> plain = ReadFileBytes(dir / "plain.jpg");
    // The untagged photo as our reader decodes it, handed to FFmpeg as a PPM so
    // that the expected pictures differ from ours only by FFmpeg's rotation.
    RgbImage upright;
    ASSERT_EQ(ReadImageFile(dir / "plain.jpg", upright), 1);
    std::string ppm = "P6\n" + std::to_string(upright.width) + " " + std::to_string(upright.height) + "\n255\n";
    ppm.append(upright.rgb.begin(), upright.rgb.end());
    WriteFileText(dir / "plain.ppm", ppm);
    // What each orientation means, as FFmpeg's filters draw it.
    const struct {
        int orientation;
        const char* filter;
    } cases[] = {{1, "null"},           {2, "hflip"},           {3, "hflip,vflip"},     {4, "vflip"},
                 {5, "transpose=0"},    {6, "transpose=1"},     {7, "transpose=3"},     {8, "transpose=2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string number = std::to_string(c.orientation);
        const std::string tagged = dir / (number + "-tagged.jpg");
        WriteFileBytes(tagged, WithExifOrientation(plain, c.orientation));
        const std::string expectedPath = dir / (number + "-expected.png");
        ASSERT_TRUE(Ffmpeg("-i " + Quote(dir / "plain.ppm") + " -vf " + c.filter + " -pix_fmt rgb24 " +
                           Quote(expectedPath)));
        RgbImage got, expected;
        ASSERT_EQ(ReadImageFile(tagged, got), 1);
        ASSERT_EQ(ReadImageFile(expectedPath, expected), 1);
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        EXPECT_EQ(got.rgb, expected.rgb);
    }
}

TEST(ImageReader, ExifOrientationIgnoresDamagedSegments) {
    const uint8_t bigEndian[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ExifOrientation(bigEndian, sizeof bigEndian), 6);
    // IFD offset beyond the segment, entry count running past the end, bad value.
    uint8_t farIfd[sizeof bigEndian];
    std::copy(bigEndian, bigEndian + sizeof bigEndian, farIfd);
    farIfd[13] = 200;
    EXPECT_EQ(ExifOrientation(farIfd, sizeof farIfd), 1);
    EXPECT_EQ(ExifOrientation(bigEndian, 20), 1);
    uint8_t badValue[sizeof bigEndian];
    std::copy(bigEndian, bigEndian + sizeof bigEndian, badValue);
    badValue[25] = 9;
    EXPECT_EQ(ExifOrientation(badValue, sizeof badValue), 1);
}

TEST(ImageReader, BrokenFilesFailCleanly) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const char* name : {"a.jpg", "a.png", "a.bmp", "a.tif", "a.gif"}) {
        ASSERT_TRUE(MakePicture("testsrc2=size=64x48", dir / name));
        const std::vector<uint8_t> whole = ReadFileBytes(dir / name);
        files.push_back({std::string("half of ") + name,
                         std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)});
        files.push_back({std::string("header of ") + name,
                         std::vector<uint8_t>(whole.begin(), whole.begin() + std::min<size_t>(whole.size(), 30))});
    }
    files.push_back({"empty", {}});
    files.push_back({"text", {'h', 'e', 'l', 'l', 'o'}});
    // A BMP header claiming 60000 x 60000 pixels over a few bytes of data.
    std::vector<uint8_t> huge(62, 0);
    huge[0] = 'B'; huge[1] = 'M'; huge[10] = 54; huge[14] = 40;
    huge[18] = 0x60; huge[19] = 0xEA; huge[22] = 0x60; huge[23] = 0xEA; huge[26] = 1; huge[28] = 24;
    files.push_back({"huge bmp", huge});
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteFileBytes(dir / "broken", bytes);
        RgbImage image;
        std::string error;
        EXPECT_EQ(ReadImageFile(dir / "broken", image, &error), 0);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.rgb.empty());
    }
    RgbImage image;
    EXPECT_EQ(ReadImageFile(dir / "missing.jpg", image), 0);
}

// Every decoder refuses a picture above the pixel budget (before decoding
// it) and reads one exactly at it.
TEST(ImageReader, EveryFormatKeepsToThePixelBudget) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    for (const char* name : {"a.jpg", "a.png", "a.bmp", "a.tif", "a.gif"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakePicture("testsrc2=size=64x48", dir / name));
        RgbImage image;
        std::string error;
        EXPECT_EQ(ReadImageFile(dir / name, image, &error, 64 * 48 - 1), 0);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.rgb.empty());
        EXPECT_EQ(ReadImageFile(dir / name, image, &error, 64 * 48), 1) << error;
    }
}

TEST(ImageReader, ShrinkingAveragesInsteadOfSkippingPixels) {
    // A 1-pixel black and white checkerboard shrunk 4:1 must come out mid grey;
    // a resampler that picks pixels would give black or white.
    RgbImage board;
    board.width = 64;
    board.height = 48;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) board.rgb.push_back(((x + y) & 1) ? 255 : 0);
    RgbImage small;
    ASSERT_EQ(ResizeRgb(board, 16, 12, small), 1);
    ASSERT_EQ(small.rgb.size(), 16u * 12 * 3);
    for (uint8_t v : small.rgb) EXPECT_NEAR(v, 128, 12);
    // Enlarging keeps a flat colour flat.
    RgbImage flat{2, 2, std::vector<uint8_t>(12, 77)}, big;
    ASSERT_EQ(ResizeRgb(flat, 9, 7, big), 1);
    for (uint8_t v : big.rgb) EXPECT_EQ(v, 77);
}
