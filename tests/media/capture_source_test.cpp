// The capture source with a recorded DV file standing in for a camcorder:
// it sends in real time, and when the reader is too slow pictures are
// dropped and counted while the scene keeps its length.

#include "media/capture_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "media/capture_device.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using Clock = std::chrono::steady_clock;

std::string MakeDvFile(const test::TempDir& dir, int seconds) {
    const std::string path = dir / "tape.dv";
    const auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "
                             "sine=frequency=440:sample_rate=48000 -t " +
                             std::to_string(seconds) + " -target ntsc-dv -ac 2 " + test::Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

struct Captured {
    int pictures = 0;
    int64_t pcmBytes = 0;
    double wallSeconds = 0.0;
};

// Captures `seconds` from the file, reading each picture `readDelayMs`
// after the one before, the sound as it comes.
Captured CaptureScene(CCaptureSource& source, const std::string& path, int seconds, int readDelayMs) {
    CaptureDevice device;
    std::string error;
    EXPECT_TRUE(FindCaptureDevice("file:" + path, {}, device, error)) << error;
    source.SetTarget(720, 480, 30000.0 / 1001.0);
    source.SetLength(seconds);
    EXPECT_TRUE(source.Open(device, 0.0, error)) << error;
    Captured c;
    const auto start = Clock::now();
    EXPECT_TRUE(source.Run());
    std::thread sound([&] {
        std::vector<uint8_t> pcm(19200);
        for (int n; (n = source.ReadPcm(pcm.data(), int(pcm.size()))) > 0;) c.pcmBytes += n;
    });
    CYUV420Image picture;
    while (source.ReadPicture(picture)) {
        ++c.pictures;
        std::this_thread::sleep_for(std::chrono::milliseconds(readDelayMs));
    }
    sound.join();
    source.Stop();
    c.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return c;
}

TEST(CaptureSource, AFileIsSentInRealTimeAndNothingIsDroppedForAQuickReader) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    test::TempDir dir;
    const std::string path = MakeDvFile(dir, 3);
    CCaptureSource source;
    const Captured c = CaptureScene(source, path, 2, 0);
    EXPECT_EQ(c.pictures, 59);  // 2 s at 29.97
    EXPECT_EQ(c.pcmBytes, 2 * 48000 * 4);
    EXPECT_GE(c.wallSeconds, 2.0);
    EXPECT_EQ(source.DroppedPictures(), 0);
    EXPECT_EQ(source.DroppedSoundBytes(), 0);
    EXPECT_NEAR(source.PicturesTaken(), 60, 1);
}

TEST(CaptureSource, PicturesASlowReaderCannotTakeAreDroppedAndCounted) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    test::TempDir dir;
    const std::string path = MakeDvFile(dir, 2);
    CCaptureSource source;
    source.SetQueuePictures(4);
    // About ten pictures a second taken from a camcorder sending thirty.
    const Captured c = CaptureScene(source, path, 1, 100);
    EXPECT_NEAR(source.PicturesTaken(), 30, 1);
    EXPECT_GE(source.DroppedPictures(), 8);
    EXPECT_LT(source.DroppedPictures(), source.PicturesTaken());
    // The pictures after each gap fill it: the scene keeps its length, and
    // all of its sound.
    EXPECT_EQ(c.pictures, 29);
    EXPECT_EQ(c.pcmBytes, 48000 * 4);
}

// A tape that ends before the scene gives what it had: its end is not
// filled with a frozen picture.
TEST(CaptureSource, ATapeEndingBeforeTheSceneGivesWhatItHad) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    test::TempDir dir;
    const std::string path = MakeDvFile(dir, 1);
    CCaptureSource source;
    const Captured c = CaptureScene(source, path, 5, 0);
    EXPECT_NEAR(c.pictures, 30, 1);
    EXPECT_EQ(source.DroppedPictures(), 0);
    EXPECT_LT(c.wallSeconds, 4.0);
}

}  // namespace
}  // namespace lumivale
