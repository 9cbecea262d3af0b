// The preview of a recorded DV file standing in for a camcorder: the picture
// at the tape position, the last one kept while the tape is past the end,
// and a file without pictures that says so.

#include "media/capture_preview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

// The next picture the preview keeps, waited for up to `ms`.
bool NextPicture(CCapturePreview& preview, PreviewPicture& picture, int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (preview.TakePicture(picture)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

CaptureDevice FileDevice(const std::string& path) {
    CaptureDevice device;
    std::string error;
    EXPECT_TRUE(FindCaptureDevice("file:" + path, {}, device, error)) << error;
    return device;
}

TEST(CapturePreview, ShowsThePictureAtTheTapePositionAndKeepsTheLastPastTheEnd) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    test::TempDir dir;
    const std::string path = dir / "tape.dv";
    const auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 2 "
                             "-target ntsc-dv -an " + test::Quote(path));
    ASSERT_EQ(r.status, 0) << r.output;
    CCapturePreview preview;
    preview.Start(FileDevice(path), 160, 120);
    PreviewPicture start, later, again;
    ASSERT_TRUE(NextPicture(preview, start));
    EXPECT_EQ(start.width, 160);
    EXPECT_EQ(start.height, 120);
    EXPECT_EQ(start.bgra.size(), size_t(160 * 120 * 4));
    preview.SetTapeSeconds(1.5);
    ASSERT_TRUE(NextPicture(preview, later));
    EXPECT_TRUE(later.bgra != start.bgra);
    // Past the end of the file the picture shown stays; wound back, the
    // first picture comes again, byte for byte.
    preview.SetTapeSeconds(30.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(preview.Problem().empty());
    preview.SetTapeSeconds(0.0);
    ASSERT_TRUE(NextPicture(preview, again));
    EXPECT_TRUE(again.bgra == start.bgra);
    preview.Stop();
    EXPECT_FALSE(preview.IsRunning());
}

TEST(CapturePreview, AFileWithoutPicturesSaysSo) {
    test::TempDir dir;
    const std::string path = dir / "notes.dv";
    std::ofstream(path) << "not a recording";
    CCapturePreview preview;
    preview.Start(FileDevice(path), 160, 120);
    for (int waited = 0; waited < 3000 && preview.Problem().empty(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(preview.Problem().empty());
    PreviewPicture picture;
    EXPECT_FALSE(preview.TakePicture(picture));
}

// A device that sends nothing (here a pipe nobody writes to) leaves its
// reader waiting: Stop gives up on it after a while instead of holding the
// window, and the reader ends once the device is gone.
TEST(CapturePreview, StopIsNotHeldUpByADeviceThatSendsNothing) {
    test::TempDir dir;
    const std::string path = dir / "silent.dv";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    CCapturePreview preview;
    preview.Start(FileDevice(path), 160, 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    preview.Stop();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(preview.IsRunning());
    EXPECT_LT(waited, CCapturePreview::kStopWaitMs / 1000.0 + 0.5);
    // The writer comes and goes: a reader left behind reads the end and ends.
    // Opened without waiting: when no reader holds the pipe (the device was
    // refused, or its reader has gone), there is nobody to wake.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace lumivale
