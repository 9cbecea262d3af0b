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

// The NTSC rate, about 29.97 per second, used both as the expected rate of NTSC-rate sources and
// as the NTSC target rate.
constexpr double kNtsc = 30000.0 / 1001.0;
// Both input strings end in a space so that further arguments can be appended to them directly.
const std::string kVideo25 = "-f lavfi -i testsrc=size=320x240:rate=25 ";
const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=44100 ";

// kPcm rows expect the sound to come out as PCM, kAc3 rows carry AC-3 that is decoded to PCM here
// as well, and kNone rows ask for no sound.
enum Audio { kNone, kPcm, kAc3 };

// One row of the table below, handed to each MediaTable run as its parameter.
struct Input {
    const char* name;
    std::string ffmpegArgs;  // inputs and codecs; the output name is appended
    double seconds;
    int width, height;       // 0: no video
    double rate;
    Audio audio;
    // topFieldFirst is checked only when interlaced is non-zero, so its value does not matter on
    // progressive rows.
    int interlaced, topFieldFirst;
    bool pal;                // PAL target, else NTSC
    // Only the .jpg row counts as a still here; stills are expected to last 11 s and their rate is
    // not checked.
    bool still() const { return std::string(name).ends_with(".jpg"); }
};

// The average of the luma bytes, used only to tell a drawn test pattern from black.
double MeanLuma(const CYUV420Image& p) {
    double sum = 0;
    for (int i = 0; i < p.lumaSize; ++i) sum += p.Y[i];
    return sum / p.lumaSize;
}

// Writes a VTS IFO saying PAL, a playback time of `seconds` and a first cell
// at sector 0 (the fields our reader uses).
void WriteIfo(const std::string& path, int seconds) {
    // Every byte that is not set below stays zero.
    std::vector<uint8_t> ifo(4096, 0);
    std::memcpy(ifo.data(), "DVDVIDEO-VTS", 12);
    ifo[512] = 0x10;  // PAL
    PutBE32(ifo.data(), 0xCC, 1);
    uint8_t* pgcit = ifo.data() + 2048;
    PutBE16(pgcit, 0, 1);
    PutBE32(pgcit, 12, 16);
    uint8_t* pgc = pgcit + 16;
    pgc[3] = 1;
    // The seconds are stored as two decimal digits in one byte, tens in the high four bits: 2
    // gives 0x02 and 11 gives 0x11; 100 or more does not fit.
    pgc[6] = static_cast<uint8_t>((seconds / 10) << 4 | seconds % 10);
    PutBE16(pgc, 0xE8, 0xEC);
    test::WriteFileBytes(path, ifo);
}

// The whole suite shares one temporary directory, made before the first row and deleted after the
// last, so the files of all rows sit side by side under their own names.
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
    // For the IFO row ffmpeg writes a single VOB, which is cut into parts 1 and 2 next to the IFO;
    // `path` still names the IFO, and that is what gets opened.
    if (std::string(in.name) == "VTS_01_0.IFO") {
        // A title set in two parts split on a pack boundary, with its IFO.
        std::string whole = *dir_ / "title.vob";
        auto r = test::Run("ffmpeg -v error -y " + in.ffmpegArgs + " " + Quote(whole));
        ASSERT_EQ(r.status, 0) << r.output;
        auto bytes = test::ReadFileBytes(whole);
        // Half the file, rounded down to a whole 2048-byte pack: 1,000,000 bytes gives 244 packs,
        // a cut at 499,712.
        size_t cut = bytes.size() / 2 / 2048 * 2048;
        test::WriteFileBytes(*dir_ / "VTS_01_1.VOB", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        test::WriteFileBytes(*dir_ / "VTS_01_2.VOB", std::vector<uint8_t>(bytes.begin() + cut, bytes.end()));
        // The row's seconds are truncated to whole seconds, which is 2 for this row.
        WriteIfo(path, static_cast<int>(in.seconds));
    } else {
        auto r = test::Run("ffmpeg -v error -y " + in.ffmpegArgs + " " + Quote(path));
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // Every picture read must have the target size whatever the source size: 720x576 at 25 for PAL
    // rows, 720x480 at kNtsc otherwise.
    const int tw = 720, th = in.pal ? 576 : 480;
    const double trate = in.pal ? 25.0 : kNtsc;
    CMediaDecoder d;
    // Video is asked for only on rows with a picture width, and sound only on rows with audio.
    d.SetWant(in.width > 0, in.audio != kNone);
    d.SetTarget(tw, th, trate);
    d.SetPassAc3(false);  // AC-3 is checked as bytes below; here it must decode too
    // Open reports success as 1; on failure the message names the decoder's problem code.
    ASSERT_EQ(d.Open(path, true), 1) << MediaProblemName(d.Problem().code);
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
    // Run has to come after Open and before any ReadPicture or ReadPcm.
    ASSERT_EQ(d.Run(), 1);

    CYUV420Image picture;
    int pictures = 0;
    double brightest = 0;
    // Duration times target rate, truncated: 2 s at kNtsc gives 59, 2 s at 25 gives 50, and an 11
    // s still at NTSC gives 329.
    const int expected = static_cast<int>(d.DurationSeconds() * trate);
    // The cap of expected + 30 ends the loop even if the decoder never runs out of pictures.
    while (pictures < expected + 30 && d.ReadPicture(picture)) {
        ASSERT_EQ(picture.width, tw);
        ASSERT_EQ(picture.height, th);
        // Only the brightest single picture counts, so dark pictures at the start or end do not
        // fail the check.
        brightest = std::max(brightest, MeanLuma(picture));
        ++pictures;
    }
    EXPECT_NEAR(pictures, expected, 3);
    if (in.width > 0) {
        EXPECT_GT(brightest, 40.0);  // the test pattern, not black
    }

    if (in.audio != kNone) {
        // 192000 bytes is one second of 48 kHz 16-bit stereo (48000 × 2 × 2); each read asks for a
        // tenth of that.
        std::vector<uint8_t> pcm(192000);
        int64_t total = 0;
        bool right = false;
        for (int n; (n = d.ReadPcm(pcm.data(), 19200)) > 0;) {
            total += n;
            // Each stereo frame is 4 bytes with the right sample at offset 2; the i + 3 < n bound
            // skips any partial frame at the end of a read.
            for (int i = 0; i + 3 < n; i += 4) right |= GetLE16(pcm.data(), i + 2) != 0;
        }
        EXPECT_NEAR(total / 192000.0, in.seconds, 0.15);
        EXPECT_TRUE(right);  // sound in the right channel too (mono is copied)
    }
    d.Stop();
}

// Test names may hold only letters, digits and underscores, so "h264_aac.mp4" becomes
// "h264_aac_mp4".
std::string Name(const ::testing::TestParamInfo<Input>& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// With SetPassAc3 left alone, a six-channel AC-3 track is expected to come out as its raw frames
// rather than as PCM.
TEST(MediaAc3, PassedThroughAsBytes) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i "
                       "sine=sample_rate=48000 -t 1 -c:v mpeg2video -c:a ac3 -ac 6 -b:a 384k -f vob " +
                       Quote(dir / "ac3.mpg"));
    ASSERT_EQ(r.status, 0) << r.output;
    CMediaDecoder d;
    d.SetWant(false, true);
    ASSERT_TRUE(d.Open(dir / "ac3.mpg", true)) << MediaProblemName(d.Problem().code);
    EXPECT_TRUE(d.AudioIsAc3());
    EXPECT_EQ(d.AudioChannels(), 6);
    ASSERT_TRUE(d.Run());
    std::vector<uint8_t> bytes(4096);
    std::vector<uint8_t> all;
    // Gathers every byte ReadAc3 gives until it returns 0 or less.
    for (int n; (n = d.ReadAc3(bytes.data(), 4096)) > 0;) all.insert(all.end(), bytes.begin(), bytes.begin() + n);
    // 384 kbit/s frames of 1536 bytes, each starting with the sync word.
    ASSERT_GE(all.size(), 1536u * 20);
    EXPECT_EQ(all.size() % 1536, 0u);
    // Frames are exactly 1536 bytes long, so every frame start lies on a multiple of 1536.
    for (size_t i = 0; i < all.size(); i += 1536) {
        ASSERT_EQ(all[i], 0x0B) << i;
        ASSERT_EQ(all[i + 1], 0x77) << i;
    }
    uint8_t pcm[16];
    EXPECT_EQ(d.ReadPcm(pcm, 16), 0);  // AC-3 comes only as bytes
}

// Reads every picture of a file at the NTSC target; returns a checksum of
// each so that repeated pictures can be counted.
std::vector<uint64_t> PictureSums(const std::string& path, int maxPictures) {
    // Sound is not asked for; only pictures are counted.
    CMediaDecoder d;
    d.SetWant(true, false);
    d.SetTarget(720, 480, kNtsc);
    EXPECT_TRUE(d.Open(path, true)) << MediaProblemName(d.Problem().code);
    EXPECT_TRUE(d.Run());
    std::vector<uint64_t> sums;
    CYUV420Image p;
    // The maxPictures cap keeps a decoder that never ends from holding the test up.
    while (static_cast<int>(sums.size()) < maxPictures && d.ReadPicture(p)) {
        // A multiply-xor hash over every seventh luma byte; a picture that repeats the one before
        // it gives the same sum.
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < p.lumaSize; i += 7) h = (h ^ p.Y[i]) * 1099511628211ull;
        sums.push_back(h);
    }
    return sums;
}

// Counts neighbouring equal sums and stores the longest run of equal sums: {a,a,b,c,c,c} gives 3
// repeats and a longest run of 3; an empty list gives 0 and 0, one sum gives 0 and 1.
int Repeats(const std::vector<uint64_t>& sums, int* longestHold) {
    int repeats = 0, run = 1;
    *longestHold = sums.empty() ? 0 : 1;
    for (size_t i = 1; i < sums.size(); ++i) {
        run = sums[i] == sums[i - 1] ? run + 1 : 1;
        repeats += sums[i] == sums[i - 1];
        *longestHold = std::max(*longestHold, run);
    }
    return repeats;
}

// 50 source pictures over 2 s fill about 60 NTSC pictures, so about 10 are shown twice; a longest
// run of 2 means no picture is shown three times.
TEST(MediaTiming, PalSourceAtNtscRepeatsOneInSix) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    auto r = test::Run("ffmpeg -v error -y " + kVideo25 + "-t 2 -c:v mpeg4 -q:v 2 " + Quote(dir / "pal.avi"));
    ASSERT_EQ(r.status, 0) << r.output;
    auto sums = PictureSums(dir / "pal.avi", 200);
    int longest = 0;
    int repeats = Repeats(sums, &longest);
    // 2 s at kNtsc is 59.94 pictures.
    EXPECT_NEAR(sums.size(), 60u, 2u);
    EXPECT_NEAR(repeats, 10, 2);
    EXPECT_EQ(longest, 2);
}

TEST(MediaTiming, NtscTimeStampGapIsSpreadNotFrozen) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    // Pictures from the 30th on are stamped 0.5 s later than they were taken
    // (the file still ends at 3 s).
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30000/1001 -t 3 "
                       "-vf \"setpts='if(gte(N,30),PTS+0.5/TB,PTS)'\" -fps_mode passthrough -c:v mpeg4 -q:v 2 " +
                       Quote(dir / "gap.mkv"));
    ASSERT_EQ(r.status, 0) << r.output;
    auto sums = PictureSums(dir / "gap.mkv", 400);
    int longest = 0;
    int repeats = Repeats(sums, &longest);
    // The gap's 15 pictures are paid as single repeats over the next ones.
    EXPECT_LE(longest, 3);
    EXPECT_NEAR(repeats, 15, 3);
    // 3 s at kNtsc is about 89.9 pictures.
    EXPECT_NEAR(sums.size(), 3.0 * kNtsc, 3) << "repeats " << repeats << " longest " << longest;
}

TEST(MediaSizes, LargeSourcesAreFittedAndWideOnesLetterboxed) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    struct Case {
        int w, h;
        // queueW and queueH are the size the decoder reports after Run; barRows is where the black
        // bars end, and that row itself is left unchecked.
        int queueW, queueH, barRows;
    } cases[] = {{1920, 800, 720, 354, 62}, {1280, 720, 720, 480, 0}, {960, 540, 960, 540, 0}, {1440, 1080, 720, 480, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::string path = dir / (std::to_string(c.w) + ".mkv");
        auto r = test::Run("ffmpeg -v error -y -f lavfi -i color=c=white:size=" + std::to_string(c.w) + "x" +
                           std::to_string(c.h) + ":rate=25 -t 0.2 -c:v mpeg4 -q:v 2 " + Quote(path));
        ASSERT_EQ(r.status, 0) << r.output;
        CMediaDecoder d;
        d.SetWant(true, false);
        d.SetTarget(720, 480, kNtsc);
        ASSERT_TRUE(d.Open(path, true)) << MediaProblemName(d.Problem().code);
        ASSERT_TRUE(d.Run());
        EXPECT_EQ(d.QueueWidth(), c.queueW);
        EXPECT_EQ(d.QueueHeight(), c.queueH);
        CYUV420Image p;
        // An integer mean of one luma row; it steps by lumaStride because rows may be padded past
        // the width.
        auto rowMean = [&p](int row) {
            int sum = 0;
            for (int x = 0; x < p.width; ++x) sum += p.Y[row * p.lumaStride + x];
            return sum / p.width;
        };
        // The caller scribbles over its picture between reads: pictures are
        // handed over in buffers it had before, and every one must still
        // come with its bars.
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE("picture " + std::to_string(n));
            ASSERT_TRUE(d.ReadPicture(p));
            if (c.barRows > 0) {
                EXPECT_EQ(rowMean(c.barRows - 1), 0);             // black bar above
                // The row mirrored from the bottom of a 480-row picture, as many rows up from row
                // 479 as the top check is down from row 0.
                EXPECT_EQ(rowMean(479 - (c.barRows - 1)), 0);     // and below
            }
            EXPECT_GT(rowMean(c.barRows + 1), 200);               // the white picture
            EXPECT_GT(rowMean(240), 200);
            // Whitening the whole luma plane means a later picture handed back in this buffer
            // without its bars redrawn would read 255 in the bar rows instead of 0.
            std::memset(p.Y, 255, size_t(p.lumaSize));
        }
    }
}

TEST(MediaSizes, InterlacedSourcesShrinkFieldByField) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    // Top field white, bottom field black: any mixing of the fields turns
    // the rows grey.
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i color=c=black:size=1920x1080:rate=25 -t 0.2 "
                       "-vf \"format=yuv420p,geq=lum='if(mod(Y,2),16,235)':cb=128:cr=128\" -c:v mpeg2video "
                       "-q:v 1 -flags +ilme+ildct -top 1 " + Quote(dir / "fields.mpg"));
    // Even rows are drawn at 235 and odd rows at 16, so after shrinking 1080 rows to 480 only a
    // field-by-field scale keeps even rows light and odd rows dark.
    ASSERT_EQ(r.status, 0) << r.output;
    CMediaDecoder d;
    d.SetWant(true, false);
    d.SetTarget(720, 480, kNtsc);
    ASSERT_TRUE(d.Open(dir / "fields.mpg", true)) << MediaProblemName(d.Problem().code);
    EXPECT_EQ(d.Interlaced(), 1);
    ASSERT_TRUE(d.Run());
    EXPECT_EQ(d.QueueHeight(), 480);
    CYUV420Image p;
    ASSERT_TRUE(d.ReadPicture(p));
    double even = 0, odd = 0;
    // Rows 100 to 379 are 280 rows, 140 even and 140 odd, each 520 columns wide, hence the divisor
    // of 140 × 520.
    for (int y = 100; y < 380; ++y)
        for (int x = 100; x < 620; ++x) (y % 2 ? odd : even) += p.Y[y * p.lumaStride + x];
    even /= 140.0 * 520;
    odd /= 140.0 * 520;
    EXPECT_GT(even, 200);
    EXPECT_LT(odd, 50);
}

TEST(MediaStill, FadesInHoldsAndFadesOut) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i color=c=white:size=400x300 -frames:v 1 " +
                       Quote(dir / "white.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    CMediaDecoder d;
    // A PAL target, so 25 pictures per second.
    d.SetTarget(720, 576, 25.0);
    ASSERT_TRUE(d.Open(dir / "white.png", true)) << MediaProblemName(d.Problem().code);
    EXPECT_TRUE(d.IsStill());
    EXPECT_NEAR(d.DurationSeconds(), 11.0, 1e-9);
    ASSERT_TRUE(d.Run());
    // At 25 per second: 75 pictures fading in, 125 held, 75 fading out.
    std::vector<double> luma;
    // Only the centre pixel of the 720x576 picture is sampled, and the cap of 400 stops a decoder
    // that never ends.
    CYUV420Image p;
    while (luma.size() < 400 && d.ReadPicture(p)) luma.push_back(p.Y[288 * p.lumaStride + 360]);
    ASSERT_EQ(luma.size(), 275u);
    // The first picture of the fade-in is black.
    EXPECT_EQ(luma[0], 0);
    // Integer arithmetic: 235 × 37 / 75 is 115.
    EXPECT_NEAR(luma[37], 235 * 37 / 75, 1);
    EXPECT_NEAR(luma[75], 235, 1);
    // The held pictures keep the full level reached at picture 75.
    EXPECT_EQ(luma[199], luma[75]);
    // Picture 237 is 38 pictures before the end of 275, so 235 × 38 / 75 gives 119.
    EXPECT_NEAR(luma[237], 235 * 38 / 75, 1);
    // The last picture is one step above black: 235 / 75 is 3.
    EXPECT_NEAR(luma[274], 235 / 75, 1);
}

// Each Values entry is one run of OpensAndDelivers, named by Name.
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
        Input{"movie.vob", "-f lavfi -i testsrc=size=352x288:rate=25 " + kTone +
                  "-t 2 -c:v mpeg2video -c:a mp2 -ar 48000 -f vob", 2, 352, 288, 25, kPcm, 0, 1, false},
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
