// The decoded media source on damaged input and when stopped mid-way: it
// fails to open with a message, or delivers what decodes and ends; it never
// hangs and never touches memory it should not (this suite runs under ASan).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/diag_log.h"
#include "media/media_decoder.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

// A one-second 25 fps clip with sound, made once for the suite.
class DecoderRobustness : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::HaveProgram("ffmpeg")) return;
        dir_ = new TempDir;
        auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i "
                           "sine=frequency=440:sample_rate=44100 -t 1 -c:v mpeg4 -c:a aac " +
                           Quote(*dir_ / "clip.mp4"));
        ASSERT_EQ(r.status, 0) << r.output;
        clip_ = test::ReadFileBytes(*dir_ / "clip.mp4");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { LUMIVALE_REQUIRE_PROGRAM("ffmpeg"); }

    // Opens `path` and drains it; returns false when it did not open.
    static bool Drain(const std::string& path, int* pictures, int* pcmBytes, std::string* message) {
        CMediaDecoder d;
        d.SetQueueWaitLimits(5000);
        d.SetTarget(352, 288, 25.0);
        if (!d.Open(path, true)) {
            *message = MediaProblemName(d.Problem().code) + std::string(" ") + d.Problem().detail;
            return false;
        }
        EXPECT_EQ(d.Run(), 1);
        CYUV420Image picture;
        *pictures = 0;
        while (*pictures < 500 && d.ReadPicture(picture)) ++*pictures;
        std::vector<uint8_t> pcm(19200);
        *pcmBytes = 0;
        for (int n; *pcmBytes < 10000000 && (n = d.ReadPcm(pcm.data(), 19200)) > 0;) *pcmBytes += n;
        d.Stop();
        return true;
    }

    static TempDir* dir_;
    static std::vector<uint8_t> clip_;
};

TempDir* DecoderRobustness::dir_ = nullptr;
std::vector<uint8_t> DecoderRobustness::clip_;

TEST_F(DecoderRobustness, WholeClipDeliversItsPicturesAndSound) {
    int pictures = 0, pcm = 0;
    std::string message;
    ASSERT_TRUE(Drain(*dir_ / "clip.mp4", &pictures, &pcm, &message)) << message;
    EXPECT_NEAR(pictures, 25, 2);
    EXPECT_NEAR(pcm, 192000, 192000 / 10);
}

// Checksums of every picture (at 25 fps, the clip's own rate) and the PCM
// byte count delivered from `start` for `length` seconds.
void ReadRange(const std::string& path, double start, double length, std::vector<uint64_t>* sums, int* pcm,
               int64_t offsetTenthMs = -1) {
    CMediaDecoder d;
    d.SetTarget(352, 288, 25.0);
    ASSERT_TRUE(d.Open(path, true)) << MediaProblemName(d.Problem().code);
    if (offsetTenthMs >= 0) {
        ASSERT_TRUE(d.SeekOffset(offsetTenthMs));
    } else if (start > 0 || length > 0) {
        ASSERT_TRUE(d.Seek(start, length));
    }
    ASSERT_TRUE(d.Run());
    CYUV420Image p;
    while (sums->size() < 100 && d.ReadPicture(p)) {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < p.lumaSize; i += 5) h = (h ^ p.Y[i]) * 1099511628211ull;
        sums->push_back(h);
    }
    std::vector<uint8_t> buf(4800);
    *pcm = 0;
    for (int n; (n = d.ReadPcm(buf.data(), 4800)) > 0;) *pcm += n;
}

TEST_F(DecoderRobustness, SeekDeliversTheRangeFromItsStart) {
    std::vector<uint64_t> all, range, tail;
    int pcmAll = 0, pcmRange = 0, pcmTail = 0;
    ReadRange(*dir_ / "clip.mp4", 0, 0, &all, &pcmAll);
    ReadRange(*dir_ / "clip.mp4", 0.4, 0.4, &range, &pcmRange);
    ReadRange(*dir_ / "clip.mp4", 0, 0, &tail, &pcmTail, 6000);  // 0.6 s into the file
    ASSERT_EQ(all.size(), 25u);
    ASSERT_NEAR(range.size(), 10u, 1u);
    // The range starts with the picture at 0.4 s, not the key frame before it.
    EXPECT_EQ(range[0], all[10]);
    EXPECT_EQ(range[5], all[15]);
    EXPECT_NEAR(pcmRange, 0.4 * 192000, 4800);
    ASSERT_NEAR(tail.size(), 10u, 1u);
    EXPECT_EQ(tail[0], all[15]);
    EXPECT_NEAR(pcmTail, 0.4 * 192000, 9600);
}

TEST_F(DecoderRobustness, EveryPictureFormKeepsItsColours) {
    // A red picture in each form a decoder may deliver; BT.601 red is
    // Y 81, Cb 90, Cr 240. Swapped or mislevelled chroma shows at once.
    struct Case {
        const char* name;
        const char* codec;
        const char* size;
        PictureForm form;
    } cases[] = {
        {"i420.avi", "-c:v mpeg4 -q:v 1 -pix_fmt yuv420p", "176x144", kFormI420},
        {"yuy2.avi", "-c:v rawvideo -pix_fmt yuyv422", "176x144", kFormYUY2},
        {"uyvy.avi", "-c:v rawvideo -pix_fmt uyvy422", "176x144", kFormUYVY},
        {"rgb_odd.mkv", "-c:v ffv1 -pix_fmt bgr0", "321x241", kFormRGB32},
        {"yuv444.mkv", "-c:v ffv1 -pix_fmt yuv444p", "176x144", kFormI420},
        {"jpeg_levels.avi", "-c:v mjpeg -q:v 1 -pix_fmt yuvj420p", "176x144", kFormI420},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = *dir_ / c.name;
        auto r = test::Run(std::string("ffmpeg -v error -y -f lavfi -i color=c=red:size=") + c.size +
                           ":rate=25 -t 0.2 " + c.codec + " " + Quote(path));
        ASSERT_EQ(r.status, 0) << r.output;
        CMediaDecoder d;
        d.SetTarget(352, 288, 25.0);
        ASSERT_TRUE(d.Open(path, true)) << MediaProblemName(d.Problem().code);
        ASSERT_TRUE(d.Run());
        EXPECT_EQ(d.QueueForm(), c.form);
        CYUV420Image p;
        ASSERT_TRUE(d.ReadPicture(p));
        int y = p.Y[144 * p.lumaStride + 176], cb = p.Cb[72 * p.chromaStride + 88], cr = p.Cr[72 * p.chromaStride + 88];
        EXPECT_NEAR(y, 81, 3);
        EXPECT_NEAR(cb, 90, 4);
        EXPECT_NEAR(cr, 240, 4);
    }
}

TEST_F(DecoderRobustness, StreamListingGoesToTheLogFolder) {
    TempDir logs;
    InitDiagLog(logs.Path(), logs / "dvdlog.txt");
    CMediaDecoder d;
    ASSERT_TRUE(d.Open(*dir_ / "clip.mp4", true));
    InitDiagLog("", "");
    std::string listing = test::ReadFileText(logs / "graph.txt");
    EXPECT_NE(listing.find("video 'mpeg4' 176x144"), std::string::npos) << listing;
    EXPECT_NE(listing.find("audio 'aac' 44100 Hz"), std::string::npos) << listing;
    EXPECT_NEAR(CMediaDecoder::ProbeAudioLength(*dir_ / "clip.mp4"), 1.0, 0.1);
    EXPECT_EQ(CMediaDecoder::ProbeAudioLength(*dir_ / "missing.mp4"), 0.0);
}

TEST_F(DecoderRobustness, TruncatedAndCorruptFilesEndOrFail) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"half.mp4", std::vector<uint8_t>(clip_.begin(), clip_.begin() + clip_.size() / 2)});
    cases.push_back({"head.mp4", std::vector<uint8_t>(clip_.begin(), clip_.begin() + 200)});
    std::vector<uint8_t> damaged = clip_;
    for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; i += 7) damaged[i] ^= 0x5A;
    cases.push_back({"damaged.mp4", damaged});
    std::vector<uint8_t> noise(30000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    cases.push_back({"noise.avi", noise});
    cases.push_back({"empty.mpg", {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFileBytes(*dir_ / c.name, c.bytes);
        int pictures = 0, pcm = 0;
        std::string message;
        auto begin = std::chrono::steady_clock::now();
        if (!Drain(*dir_ / c.name, &pictures, &pcm, &message)) {
            EXPECT_FALSE(message.empty());
        } else {
            EXPECT_LE(pictures, 30);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    }
}

TEST_F(DecoderRobustness, MissingFileFailsWithTheMessage) {
    CMediaDecoder d;
    EXPECT_EQ(d.Open(*dir_ / "no-such-file.avi", true), 0);
    EXPECT_EQ(d.Problem().code, EMediaProblem::kUnableToOpenVideo) << MediaProblemName(d.Problem().code);
    EXPECT_FALSE(d.Problem().detail.empty());  // the system's reason travels with it
    // Reading from a source that never opened returns at once.
    CYUV420Image picture;
    uint8_t pcm[64];
    EXPECT_EQ(d.ReadPicture(picture), 0);
    EXPECT_EQ(d.ReadPcm(pcm, 64), 0);
}

TEST_F(DecoderRobustness, SoundStoredFarFromItsPicturesStillFlows) {
    // The sound starts 2 s in, so the file holds 2 s of pictures before its
    // first sound: far more than the picture queue holds. A reader that wants
    // sound first must still get it.
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -itsoffset 2 -f lavfi -i "
                       "sine=sample_rate=48000 -t 3 -c:v mpeg4 -q:v 10 -c:a pcm_s16le " + Quote(*dir_ / "late.mkv"));
    ASSERT_EQ(r.status, 0) << r.output;
    CMediaDecoder d;
    d.SetQueueWaitLimits(4000);
    d.SetTarget(720, 576, 25.0);
    ASSERT_TRUE(d.Open(*dir_ / "late.mkv", true)) << MediaProblemName(d.Problem().code);
    ASSERT_TRUE(d.Run());
    std::vector<uint8_t> pcm(19200);
    int bytes = 0;
    for (int n; (n = d.ReadPcm(pcm.data(), 19200)) > 0;) bytes += n;
    EXPECT_NEAR(bytes / 192000.0, 1.0, 0.1);
    CYUV420Image p;
    int pictures = 0;
    while (pictures < 200 && d.ReadPicture(p)) ++pictures;
    EXPECT_NEAR(pictures, 75, 2);
    EXPECT_NEAR(d.FirstAudioTime() / 1e7, 2.0, 0.05);
}

TEST_F(DecoderRobustness, TinyPicturesAreRefused) {
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=8x8:rate=25 -t 0.2 -c:v rawvideo "
                       "-pix_fmt yuv420p " + Quote(*dir_ / "tiny.avi"));
    ASSERT_EQ(r.status, 0) << r.output;
    CMediaDecoder d;
    EXPECT_EQ(d.Open(*dir_ / "tiny.avi", true), 0);
    EXPECT_EQ(d.Problem().code, EMediaProblem::kUnsupportedVideo);
}

TEST_F(DecoderRobustness, StopReleasesABlockedDecodingThread) {
    // Nobody reads: the decoding thread fills the queues and blocks in Write.
    CMediaDecoder d;
    d.SetTarget(720, 576, 25.0);
    ASSERT_TRUE(d.Open(*dir_ / "clip.mp4", true));
    ASSERT_TRUE(d.Run());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto begin = std::chrono::steady_clock::now();
    d.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));

    // A reader blocked on the queue is woken by Stop from another thread.
    CMediaDecoder idle;
    ASSERT_TRUE(idle.Open(*dir_ / "clip.mp4", true));
    int result = -1;
    std::thread reader([&] {
        CYUV420Image picture;
        result = idle.ReadPicture(picture);  // never Run: waits for data
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    idle.Stop();
    reader.join();
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace lumivale
