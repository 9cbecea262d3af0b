// A media file through the title's video and audio sources: the coded video
// decodes cleanly with the right picture count, LPCM carries the sound's
// length, AC-3 passes through as the source's frames.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/coded_audio.h"
#include "core/dvd_params.h"
#include "media/decoded_pictures.h"
#include "media/decoded_sound.h"
#include "media/media_decoder.h"
#include "mpeg2enc/encoded_video.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

// Holds everything the two sources gave, each stream's reads joined in the order they came, and
// the audio kind CCodedAudio reported once it was open.
struct Coded {
    std::vector<uint8_t> video, audio;
    AudioKind audioKind = AudioKind::kNone;
};

// Pulls both sources the way the multiplexer does: audio whenever its next
// time is before the video's next decoding time.
Coded Pull(const std::string& path, bool pal) {
    Coded out;
    CMediaDecoder decoder;
    EXPECT_TRUE(decoder.Open(path, true)) << MediaProblemName(decoder.Problem().code);
    CDVDParams params;
    // The fourth argument is 1 for PAL and 0 otherwise; the DVD round-trip test passes 0 here to
    // get NTSC output.
    SetTvFormat(params, 0, 0, pal ? 1 : 0);
    // Each stage is built on the one before it: pictures and sound both draw on the one decoder,
    // and the encoder and coded audio on those.
    CDecodedPictures pictures(decoder);
    CEncodedVideo video(pictures);
    CDecodedSound sound(decoder);
    CCodedAudio audio(sound, false);
    // The video is opened with the TV parameters and started before NextDts is asked for; the
    // audio kind is read only after audio.Open.
    EXPECT_TRUE(video.Open(params));
    EXPECT_TRUE(video.Start());
    EXPECT_TRUE(audio.Open(0));
    out.audioKind = audio.StreamKind();
    std::vector<uint8_t> pack(2048);
    // The guard stops the loop after 100000 reads, so a source that never reaches kEndOfStream
    // ends the test instead of hanging; the checks after the loop then report it.
    for (int guard = 0; guard < 100000; ++guard) {
        uint32_t dts = video.NextDts();
        if (dts == kEndOfStream && audio.NextTime() == kEndOfStream) break;
        // Audio is read only when its next time is strictly earlier; on a tie the video goes
        // first.
        if (audio.NextTime() < dts) {
            // Each read asks for less than the 2048-byte pack, and only the n bytes it returned
            // are appended.
            int n = audio.ReadCoded(pack.data(), 2013);
            out.audio.insert(out.audio.end(), pack.begin(), pack.begin() + n);
        } else {
            int n = video.ReadCoded(pack.data(), 2000);
            out.video.insert(out.video.end(), pack.begin(), pack.begin() + n);
        }
    }
    EXPECT_EQ(video.NextDts(), kEndOfStream);
    EXPECT_EQ(audio.NextTime(), kEndOfStream);
    return out;
}

int DecodedFrames(const std::string& file, const std::string& format) {
    // The ffmpeg run with -xerror decodes the whole stream and fails on any decoding error, and &&
    // starts ffprobe only after a clean decode. ffprobe then prints stream 0's frame count alone
    // on a line, which atoi reads.
    auto r = test::Run("ffmpeg -v error -xerror " + format + " -i " + Quote(file) + " -f null - && ffprobe -v error " +
                       format + " -count_frames -select_streams 0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                       Quote(file));
    EXPECT_EQ(r.status, 0) << r.output;
    return std::atoi(r.output.c_str());
}

// AAC in an MP4 is not kept: the sound comes out as LPCM. Two seconds at 25 fps gives about 50
// pictures, and 2 s of sound about 384 000 bytes.
TEST(DecodedSources, PcmSourceBecomesMpeg2AndLpcm) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                       "sine=frequency=440:sample_rate=44100 -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
                       Quote(dir / "clip.mp4"));
    ASSERT_EQ(r.status, 0) << r.output;
    Coded c = Pull(dir / "clip.mp4", true);
    EXPECT_EQ(c.audioKind, AudioKind::kLpcm);
    test::WriteFileBytes(dir / "video.m2v", c.video);
    EXPECT_NEAR(DecodedFrames(dir / "video.m2v", "-f mpegvideo"), 50, 1);
    // 48 kHz 16-bit stereo: 192 000 bytes a second.
    EXPECT_NEAR(c.audio.size() / 192000.0, 2.0, 0.1);
}

// A bottom-field-first interlaced MPEG-2 clip with six-channel AC-3, coded as NTSC: the AC-3 keeps
// its six channels, and 1 s at 29.97 gives about 30 pictures.
TEST(DecodedSources, Ac3IsPassedThroughAndTheScanKept) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=352x240:rate=30000/1001 -f lavfi -i "
                       "sine=sample_rate=48000 -t 1 -c:v mpeg2video -flags +ilme+ildct -top 0 -c:a ac3 -ac 6 -f vob " +
                       Quote(dir / "clip.mpg"));
    ASSERT_EQ(r.status, 0) << r.output;
    Coded c = Pull(dir / "clip.mpg", false);
    EXPECT_EQ(c.audioKind, AudioKind::kAc3);
    test::WriteFileBytes(dir / "audio.ac3", c.audio);
    test::WriteFileBytes(dir / "video.m2v", c.video);
    EXPECT_NEAR(DecodedFrames(dir / "video.m2v", "-f mpegvideo"), 30, 1);
    auto probe = test::Run("ffprobe -v error -show_entries stream=codec_name,channels -of csv=p=0 " +
                           Quote(dir / "audio.ac3"));
    EXPECT_EQ(probe.output, "ac3,6\n");
    // The source is interlaced, bottom field first; so is what we coded.
    auto frames = test::Run("ffprobe -v error -f mpegvideo -show_entries frame=interlaced_frame,top_field_first "
                            "-read_intervals %+#3 -of default=nw=1 " + Quote(dir / "video.m2v"));
    EXPECT_NE(frames.output.find("interlaced_frame=1\ntop_field_first=0"), std::string::npos) << frames.output;
    EXPECT_EQ(frames.output.find("interlaced_frame=0"), std::string::npos) << frames.output;
    EXPECT_EQ(frames.output.find("top_field_first=1"), std::string::npos) << frames.output;
}

}  // namespace
}  // namespace lumivale
