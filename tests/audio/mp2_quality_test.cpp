// Our Layer II stream against real readers: ffmpeg decodes it with CRC checks
// and no error, and it matches the input about as well as twolame with the same
// psychoacoustic model at the same rate does (sine sweep, pink noise, speech).
// Also the `lumivale encode-audio` command end to end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "audio/encode_audio_file.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;

// Decodes any audio file with ffmpeg to 48 kHz 16-bit stereo; fails the test
// when ffmpeg reports an error (CRC mismatches included).
std::vector<int16_t> Decode(const std::string& path, const test::TempDir& dir) {
    std::string raw = dir / (std::filesystem::path(path).filename().string() + ".raw");
    test::CommandResult r = test::Run("ffmpeg -v error -xerror -err_detect crccheck -y -i " + Quote(path) +
                                " -f s16le -ac 2 -ar 48000 " + Quote(raw));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << "decoder complained about " << path;
    std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// SNR (dB) of `coded` against `input`, after finding the codec delay by
// cross-correlation.
double Snr(const std::vector<int16_t>& input, const std::vector<int16_t>& coded) {
    long frames = static_cast<long>(std::min(input.size(), coded.size()) / 2) - 1600;
    int bestLag = 0;
    double bestCorr = -1e300;
    for (int lag = 0; lag < 1500; ++lag) {
        double c = 0;
        for (long i = 0; i < frames; i += 3) c += double(input[2 * i]) * coded[2 * (i + lag)] + double(input[2 * i + 1]) * coded[2 * (i + lag) + 1];
        if (c > bestCorr) {
            bestCorr = c;
            bestLag = lag;
        }
    }
    double signal = 0, noise = 0;
    for (long i = 0; i < 2 * frames; ++i) {
        double x = input[i], e = coded[i + 2 * bestLag] - x;
        signal += x * x;
        noise += e * e;
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

struct Signal {
    const char* name;
    const char* make;  // shell command writing $OUT (a WAV)
};

class Mp2Quality : public ::testing::TestWithParam<Signal> {};

TEST_P(Mp2Quality, DecodesCleanlyAndIsNoWorseThanTwolameByMoreThan1dB) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("twolame");
    LUMIVALE_REQUIRE_PROGRAM("espeak-ng");
    test::TempDir dir;
    std::string wav = dir / "in.wav";
    std::string make = std::string("OUT=") + Quote(wav) + " TMP=" + Quote(dir.Path()) + "; " + GetParam().make;
    test::CommandResult made = test::Run("sh -c " + Quote(make));
    ASSERT_EQ(made.status, 0) << made.output;

    std::string ours = dir / "ours.mp2", theirs = dir / "twolame.mp2";
    std::string error;
    ASSERT_TRUE(EncodeWavToMp2(wav, ours, nullptr, error)) << error;
    test::CommandResult tl = test::Run("twolame --quiet -b 384 -p -P 2 " + Quote(wav) + " " + Quote(theirs));
    ASSERT_EQ(tl.status, 0) << tl.output;

    std::vector<uint8_t> stream = test::ReadFileBytes(ours);
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(stream.size() % 1152, 0u);
    for (size_t at = 0; at < stream.size(); at += 1152)
        ASSERT_TRUE(stream[at] == 0xFF && stream[at + 1] == 0xFC && stream[at + 2] == 0xE4 && stream[at + 3] == 0)
            << "frame " << at / 1152;

    std::vector<int16_t> input = Decode(wav, dir);
    double snrOurs = Snr(input, Decode(ours, dir));
    double snrTheirs = Snr(input, Decode(theirs, dir));
    std::printf("%s: ours %.2f dB, twolame %.2f dB\n", GetParam().name, snrOurs, snrTheirs);
    EXPECT_GE(snrOurs, snrTheirs - 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Mp2Quality,
    ::testing::Values(
        Signal{"sweep",
               "ffmpeg -v error -y -f lavfi -i \"aevalsrc='0.5*sin(2*PI*20*3/log(1000)*(pow(1000,t/3)-1))|"
               "0.3*sin(2*PI*30*3/log(600)*(pow(600,t/3)-1))':s=48000:d=3\" \"$OUT\""},
        Signal{"pink", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=3:c=pink:a=0.3:r=48000:seed=1 -ac 2 \"$OUT\""},
        Signal{"speech",
               "espeak-ng -w \"$TMP/s.wav\" 'Lumivale turns your videos and photos into a DVD in one pass.' && "
               "ffmpeg -v error -y -i \"$TMP/s.wav\" -ac 2 -ar 48000 \"$OUT\""}),
    [](const ::testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

TEST(EncodeAudioCommand, EncodesAnyAcceptedWavAndFailsCleanly) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    test::TempDir dir;
    std::string lumivale = Quote(test::BuiltProgram("lumivale"));
    // 8-bit mono at 22 050 Hz: resampled, widened, 2 s in, 2 s out.
    std::string wav = dir / "mono8.wav", mp2 = dir / "out.mp2";
    ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i sine=frequency=700:duration=2:sample_rate=22050 -c:a pcm_u8 " +
                  Quote(wav)).status, 0);
    test::CommandResult r = test::Run(lumivale + " encode-audio " + Quote(wav) + " -o " + Quote(mp2));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<int16_t> decoded = Decode(mp2, dir);
    EXPECT_NEAR(decoded.size() / 2.0 / 48000.0, 2.0, 0.05);
    double l = 0, rr = 0;
    for (size_t i = 0; i + 1 < decoded.size(); i += 2) {
        l += double(decoded[i]) * decoded[i];
        rr += double(decoded[i + 1]) * decoded[i + 1];
    }
    EXPECT_GT(l, 0);
    EXPECT_NEAR(rr / l, 1.0, 0.01);  // mono reaches both channels

    // Not a WAV file: a message, a failure status and no output file.
    std::string bad = dir / "notes.wav", badOut = dir / "bad.mp2";
    test::WriteFileText(bad, "this is not audio");
    r = test::Run(lumivale + " encode-audio " + Quote(bad) + " -o " + Quote(badOut));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("not a WAV file"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(badOut));
    EXPECT_FALSE(std::filesystem::exists(badOut + ".part"));
    // An output folder that does not exist.
    r = test::Run(lumivale + " encode-audio " + Quote(wav) + " -o " + Quote(dir / "missing/out.mp2"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("cannot create"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace lumivale
