// Media files of many kinds, made with FFmpeg at test time, open with the
// right length, picture size, rate and audio kind, and deliver DVD-size
// pictures at the DVD rate and 48 kHz stereo PCM.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "media/media_decoder.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

constexpr double kNtsc = 30000.0 / 1001.0;
const std::string kVideo25 = "-f lavfi -i testsrc=size=320x240:rate=25 ";
const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=44100 ";

enum Audio { kNone, kPcm, kAc3 };

struct Input {
    const char* name;
    std::string ffmpegArgs;  // inputs and codecs; the output name is appended
    double seconds;
    int width, height;       // 0: no video
    double rate;
    Audio audio;
    int interlaced, topFieldFirst;
    bool pal;                // PAL target, else NTSC
    bool still() const { return std::string(name).ends_with(".jpg"); }
};

double MeanLuma(const CYUV420Image& p) {
    double sum = 0;
    for (int i = 0; i < p.lumaSize; ++i) sum += p.Y[i];
    return sum / p.lumaSize;
}

// Writes a VTS IFO saying PAL, a playback time of `seconds` and a first cell
// at sector 0 (the fields our reader uses).
void WriteIfo(const std::string& path, int seconds) {
    std::vector<uint8_t> ifo(4096, 0);
    std::memcpy(ifo.data(), "DVDVIDEO-VTS", 12);
    ifo[512] = 0x10;  // PAL
    PutBE32(ifo.data(), 0xCC, 1);
    uint8_t* pgcit = ifo.data() + 2048;
    PutBE16(pgcit, 0, 1);
    PutBE32(pgcit, 12, 16);
    uint8_t* pgc = pgcit + 16;
    pgc[3] = 1;
    pgc[6] = static_cast<uint8_t>((seconds / 10) << 4 | seconds % 10);
    PutBE16(pgc, 0xE8, 0xEC);
    test::WriteFileBytes(path, ifo);
}

class MediaTable : public ::testing::TestWithParam<Input> {
protected:
    static void SetUpTestSuite() { dir_ = new TempDir; }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
};
TempDir* MediaTable::dir_ = nullptr;

TEST_P(MediaTable, OpensAndDelivers) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    const Input& in = GetParam();
    std::string path = *dir_ / in.name;
    if (std::string(in.name) == "VTS_01_0.IFO") {
        // A title set in two parts split on a pack boundary, with its IFO.
        std::string whole = *dir_ / "title.vob";
        auto r = test::Run("ffmpeg -v error -y " + in.ffmpegArgs + " " + Quote(whole));
        ASSERT_EQ(r.status, 0) << r.output;
        auto bytes = test::ReadFileBytes(whole);
        size_t cut = bytes.size() / 2 / 2048 * 2048;
        test::WriteFileBytes(*dir_ / "VTS_01_1.VOB", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        test::WriteFileBytes(*dir_ / "VTS_01_2.VOB", std::vector<uint8_t>(bytes.begin() + cut, bytes.end()));
        WriteIfo(path, static_cast<int>(in.seconds));
    } else {
        auto r = test::Run("ffmpeg -v error -y " + in.ffmpegArgs + " " + Quote(path));
        ASSERT_EQ(r.status, 0) << r.output;
    }

    const int tw = 720, th = in.pal ? 576 : 480;
    const double trate = in.pal ? 25.0 : kNtsc;
    CMediaDecoder d;
    d.SetWant(in.width > 0, in.audio != kNone);
    d.SetTarget(tw, th, trate);
    d.SetPassAc3(false);  // AC-3 is checked as bytes below; here it must decode too
    ASSERT_EQ(d.Open(path, true), 1) << d.Message();
    EXPECT_NEAR(d.DurationSeconds(), in.still() ? 11.0 : in.seconds, 0.1);
    EXPECT_EQ(d.HasVideo(), in.width > 0);
    EXPECT_EQ(d.HasAudio(), in.audio != kNone);
    if (in.width > 0) {
        EXPECT_EQ(d.SourceWidth(), in.width);
        EXPECT_EQ(d.SourceHeight(), in.height);
        if (!in.still()) {
            EXPECT_NEAR(d.SourceFrameRate(), in.rate, 0.01);
        }
        EXPECT_EQ(d.Interlaced(), in.interlaced);
        if (in.interlaced) {
            EXPECT_EQ(d.TopFieldFirst(), in.topFieldFirst);
        }
    }
    ASSERT_EQ(d.Run(), 1);

    CYUV420Image picture;
    int pictures = 0;
    double brightest = 0;
    const int expected = static_cast<int>(d.DurationSeconds() * trate);
    while (pictures < expected + 30 && d.ReadPicture(picture)) {
        ASSERT_EQ(picture.width, tw);
        ASSERT_EQ(picture.height, th);
        brightest = std::max(brightest, MeanLuma(picture));
        ++pictures;
    }
    EXPECT_NEAR(pictures, expected, 3);
    if (in.width > 0) {
        EXPECT_GT(brightest, 40.0);  // the test pattern, not black
    }

    if (in.audio != kNone) {
        std::vector<uint8_t> pcm(192000);
        int64_t total = 0;
        bool right = false;
        for (int n; (n = d.ReadPcm(pcm.data(), 19200)) > 0;) {
            total += n;
            for (int i = 0; i + 3 < n; i += 4) right |= GetLE16(pcm.data(), i + 2) != 0;
        }
        EXPECT_NEAR(total / 192000.0, in.seconds, 0.15);
        EXPECT_TRUE(right);  // sound in the right channel too (mono is copied)
    }
    d.Stop();
}

std::string Name(const ::testing::TestParamInfo<Input>& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

TEST(MediaAc3, PassedThroughAsBytes) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i "
                       "sine=sample_rate=48000 -t 1 -c:v mpeg2video -c:a ac3 -ac 6 -b:a 384k -f vob " +
                       Quote(dir / "ac3.mpg"));
    ASSERT_EQ(r.status, 0) << r.output;
    CMediaDecoder d;
    d.SetWant(false, true);
    ASSERT_TRUE(d.Open(dir / "ac3.mpg", true)) << d.Message();
    EXPECT_TRUE(d.AudioIsAc3());
    EXPECT_EQ(d.AudioChannels(), 6);
    ASSERT_TRUE(d.Run());
    std::vector<uint8_t> bytes(4096);
    std::vector<uint8_t> all;
    for (int n; (n = d.ReadAc3(bytes.data(), 4096)) > 0;) all.insert(all.end(), bytes.begin(), bytes.begin() + n);
    // 384 kbit/s frames of 1536 bytes, each starting with the sync word.
    ASSERT_GE(all.size(), 1536u * 20);
    EXPECT_EQ(all.size() % 1536, 0u);
    for (size_t i = 0; i < all.size(); i += 1536) {
        ASSERT_EQ(all[i], 0x0B) << i;
        ASSERT_EQ(all[i + 1], 0x77) << i;
    }
    uint8_t pcm[16];
    EXPECT_EQ(d.ReadPcm(pcm, 16), 0);  // AC-3 comes only as bytes
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MediaTable,
    ::testing::Values(
        Input{"h264_aac.mp4", kVideo25 + kTone + "-t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac", 2, 320, 240, 25, kPcm, 0, 1, false},
        Input{"mpeg4_vorbis.mkv", kVideo25 + kTone + "-t 2 -c:v mpeg4 -c:a libvorbis", 2, 320, 240, 25, kPcm, 0, 1, true},
        Input{"mjpeg.avi", kVideo25 + kTone + "-t 2 -c:v mjpeg -c:a pcm_s16le", 2, 320, 240, 25, kPcm, 0, 1, false},
        Input{"dv.avi", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 " + kTone +
                  "-t 2 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ar 48000", 2, 720, 480, kNtsc, kPcm, 1, 0, false},
        Input{"mpeg2_ac3.mpg", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 "
                  "-t 2 -c:v mpeg2video -b:v 4M -c:a ac3 -ac 6 -f vob", 2, 720, 576, 25, kAc3, 0, 1, true},
        Input{"wmv2.wmv", kVideo25 + kTone + "-t 2 -c:v wmv2 -c:a wmav2", 2, 320, 240, 25, kPcm, 0, 1, false},
        Input{"mpeg4.mov", kVideo25 + kTone + "-t 2 -c:v mpeg4 -c:a aac", 2, 320, 240, 25, kPcm, 0, 1, true},
        Input{"VTS_01_0.IFO", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 "
                  "-t 2 -c:v mpeg2video -b:v 4M -c:a mp2 -f vob", 2, 720, 576, 25, kPcm, 0, 1, true},
        Input{"tone.mp3", kTone + "-t 2 -c:a libmp3lame", 2, 0, 0, 0, kPcm, 0, 1, false},
        Input{"mono8.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:a pcm_u8 -ac 1", 2, 0, 0, 0, kPcm, 0, 1, true},
        Input{"still.jpg", "-f lavfi -i testsrc=size=640x480 -frames:v 1", 11, 640, 480, kNtsc, kNone, 0, 1, false},
        Input{"full_hd.mp4", "-f lavfi -i testsrc=size=1920x1080:rate=30000/1001 " + kTone +
                  "-t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac", 1, 1920, 1080, kNtsc, kPcm, 0, 1, false},
        Input{"interlaced.mpg", "-f lavfi -i testsrc=size=720x576:rate=25 " + kTone +
                  "-t 2 -c:v mpeg2video -flags +ilme+ildct -top 1 -c:a mp2 -ar 48000", 2, 720, 576, 25, kPcm, 1, 1, true}),
    Name);

}  // namespace
}  // namespace lumivale
