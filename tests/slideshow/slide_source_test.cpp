// The slide timeline source: frame counting, the pictures it hands out, the
// sound time line and the PCM it delivers, and the slide show's audio source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "audio/coded_audio.h"
#include "audio/lpcm_framer.h"
#include "core/audio.h"
#include "core/dvd_params.h"
#include "mpeg2enc/encoded_video.h"
#include "slideshow/photo_slide_source.h"
#include "slideshow/slide_pictures.h"
#include "slideshow/slide_sound.h"
#include "slideshow/wav_writer.h"
#include "tests/common/ffmpeg_pictures.h"

namespace lumivale {
namespace {

using test::TempDir;

constexpr int kW = 64, kH = 48;

// Black as the compositor draws it: its own black pictures have Y 0, a photo
// that failed to load is drawn from RGB black (Y 16).
bool IsBlack(const CYUV420Image& p) {
    for (int i = 0; i < p.lumaSize; ++i)
        if (p.Y[i] > 16) return false;
    for (int i = 0; i < p.chromaSize; ++i)
        if (p.Cb[i] != 128 || p.Cr[i] != 128) return false;
    return true;
}

double MeanLuma(const CYUV420Image& p) {
    double sum = 0;
    for (int i = 0; i < p.lumaSize; ++i) sum += p.Y[i];
    return sum / p.lumaSize;
}

// A 48 kHz 16-bit stereo WAV whose sample frame i has value(i) in both channels.
void WriteStereoWav(const std::string& path, int frames, const std::function<int16_t(int)>& value) {
    CWavWriter w;
    ASSERT_TRUE(w.Open(path, 48000, 2, 16)) << w.ErrorText();
    std::vector<uint8_t> buf(size_t(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        const auto v = uint16_t(value(i));
        for (int c = 0; c < 2; ++c) {
            buf[size_t(i) * 4 + c * 2] = uint8_t(v & 0xFF);
            buf[size_t(i) * 4 + c * 2 + 1] = uint8_t(v >> 8);
        }
    }
    ASSERT_TRUE(w.Write(buf.data(), int(buf.size())));
    ASSERT_TRUE(w.Close()) << w.ErrorText();
}

// A silent 8 kHz mono WAV of `seconds` (for layouts, where only the length counts).
void WriteSilentWav(const std::string& path, double seconds) {
    CWavWriter w;
    ASSERT_TRUE(w.Open(path, 8000, 1, 16));
    std::vector<uint8_t> zeros(size_t(seconds * 8000) * 2, 0);
    ASSERT_TRUE(w.Write(zeros.data(), int(zeros.size())));
    ASSERT_TRUE(w.Close()) << w.ErrorText();
}

// Every sample frame's left channel, read in uneven chunks until ReadAudio ends.
std::vector<int16_t> ReadAllAudio(CPhotoSlideSource& src, int chunk = 4003) {
    std::vector<int16_t> out;
    std::vector<uint8_t> buf(size_t(chunk) + 16, 0xA5);
    for (;;) {
        const int n = src.ReadAudio(buf.data(), chunk);
        EXPECT_EQ(n % 4, 0);
        EXPECT_LE(n, chunk);
        for (size_t i = size_t(chunk); i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xA5) << "written past the request";
        if (n == 0) break;
        for (int i = 0; i < n; i += 4) out.push_back(int16_t(buf[size_t(i)] | (buf[size_t(i) + 1] << 8)));
    }
    return out;
}

TEST(SlideSource, FrameCountsFollowTheCompositorsRate) {
    struct Case {
        int w, h;
        double rate;
        int showMs, transitionMs, frames;
    } cases[] = {
        {720, 480, 29.97, 5000, 2000, 208},  // 149 + 59
        {720, 480, 29.97, 0, 0, 2},          // each phase lasts one frame
        {720, 480, 29.97, 10, 2000, 60},
        {720, 576, 29.97, 5000, 2000, 175},  // 576 lines count at 25
        {352, 288, 29.97, 5000, 2000, 175},
        {320, 240, 20.0, 5000, 2000, 208},   // the preview's rate does not count frames
    };
    for (const Case& c : cases) {
        CPhotoSlideSource src;
        src.Setup(c.w, c.h, c.rate);
        src.AddPhoto("", c.showMs, c.transitionMs, kBlend, kZoomIn);
        src.AddPhoto("", c.showMs, c.transitionMs, kBlend, kZoomIn);
        EXPECT_EQ(src.SlideFrames(0), c.frames) << c.w << "x" << c.h << " " << c.showMs << "/" << c.transitionMs;
        EXPECT_EQ(src.TotalFrames(), 2 * c.frames);
    }
}

TEST(SlideSource, SurplusSlidesAreDropped) {
    CPhotoSlideSource src;
    src.Setup(kW, kH, 29.97);
    for (int i = 0; i < kMaxSlides + 3; ++i) src.AddPhoto("", 0, 0, kBlend, kPanZoomNone);
    EXPECT_EQ(src.PhotoCount(), kMaxSlides);
    EXPECT_EQ(src.TotalFrames(), 2 * kMaxSlides);
}

class SlidePictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::MakePicture("testsrc2=size=160x120", dir / "a.png"));
        ASSERT_TRUE(test::MakePicture("mandelbrot=size=160x120", dir / "b.png"));
        frame.Allocate(kW, kH);
    }
    std::vector<double> Deliver(CPhotoSlideSource& src, int count, std::vector<bool>* black = nullptr) {
        std::vector<double> means;
        for (int i = 0; i < count; ++i) {
            src.NextFrame(frame);
            means.push_back(MeanLuma(frame));
            if (black) black->push_back(IsBlack(frame));
        }
        return means;
    }
    TempDir dir;
    CYUV420Image frame;
};

TEST_F(SlidePictures, ShowThenFiveBlackPictures) {
    CPhotoSlideSource src;
    src.Setup(kW, kH, 29.97);
    src.AddPhoto(dir / "a.png", 200, 100, kBlend, kZoomIn);  // 5 + 2 frames
    src.AddPhoto(dir / "b.png", 200, 100, kBlend, kPanLeft);
    ASSERT_EQ(src.TotalFrames(), 14);
    std::vector<bool> black;
    Deliver(src, src.TotalFrames() + 5, &black);
    // Slide 1 shows its photo up to its transition; its last frame is the
    // transition's target, black, and so is everything after it.
    for (int i = 0; i < src.TotalFrames() - 1; ++i) EXPECT_FALSE(black[size_t(i)]) << "picture " << i;
    for (int i = src.TotalFrames() - 1; i < src.TotalFrames() + 5; ++i) EXPECT_TRUE(black[size_t(i)]) << "picture " << i;
}

TEST_F(SlidePictures, OnePhotoFadesToBlack) {
    CPhotoSlideSource src;
    src.Setup(kW, kH, 29.97);
    src.AddPhoto(dir / "a.png", 100, 400, kBlend, kPanZoomNone);  // 2 + 11 frames
    const int show = 2, total = src.TotalFrames();
    ASSERT_EQ(total, 13);
    std::vector<bool> black;
    const std::vector<double> mean = Deliver(src, total + 5, &black);
    EXPECT_GT(mean[0], 40.0);
    for (int i = show + 1; i < total; ++i) EXPECT_LT(mean[size_t(i)], mean[size_t(i) - 1]) << "picture " << i;
    for (int i = total - 1; i < total + 5; ++i) EXPECT_TRUE(black[size_t(i)]);
}

TEST_F(SlidePictures, UnreadablePhotoAndWrongFrameSizeGiveBlack) {
    test::WriteFileText(dir / "broken.jpg", "not a picture");
    CPhotoSlideSource src;
    src.Setup(kW, kH, 29.97);
    src.AddPhoto(dir / "broken.jpg", 100, 100, kBlend, kZoomIn);
    src.AddPhoto(dir / "missing.jpg", 100, 100, kBlend, kZoomIn);
    std::vector<bool> black;
    Deliver(src, src.TotalFrames() + 5, &black);
    EXPECT_EQ(std::count(black.begin(), black.end(), true), src.TotalFrames() + 5);

    // A caller's frame of another size is cleared, never overrun.
    CPhotoSlideSource other;
    other.Setup(kW, kH, 29.97);
    other.AddPhoto(dir / "a.png", 100, 100, kBlend, kZoomIn);
    CYUV420Image small;
    small.Allocate(32, 16);
    std::memset(small.Y, 200, size_t(small.lumaSize));
    other.NextFrame(small);
    EXPECT_TRUE(IsBlack(small));
}

// The coded pictures: TotalFrames() + 5 of them, and the same stream whether
// the pictures are composed ahead on their own thread or on demand.
TEST_F(SlidePictures, VideoSlideCodesEveryPictureOnceInOrder) {
    std::vector<uint8_t> streams[2];
    int total = 0;
    for (int ahead = 0; ahead < 2; ++ahead) {
        CPhotoSlideSource src;
        src.Setup(kW, kH, 29.97);
        src.AddPhoto(dir / "a.png", 300, 200, kBlend, kZoomIn);
        src.AddPhoto(dir / "b.png", 300, 200, kTransitionAuto, kPanZoomAuto);
        total = src.TotalFrames();
        CDVDParams params;
        params.width = kW;
        params.height = kH;
        params.videoBitRate = 1000000;
        CSlidePictures pictures(src);
        pictures.SetComposeAhead(ahead != 0);
        CEncodedVideo video(pictures);
        ASSERT_TRUE(video.Open(params));
        ASSERT_TRUE(video.Start());
        std::vector<uint8_t> pack(2048);
        for (int n; (n = video.ReadCoded(pack.data(), int(pack.size()))) > 0;)
            streams[ahead].insert(streams[ahead].end(), pack.begin(), pack.begin() + n);
        EXPECT_EQ(video.NextPts(), kEndOfStream);
    }
    int coded = 0;
    const std::vector<uint8_t>& s = streams[1];
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == 0) ++coded;
    EXPECT_EQ(coded, total + 5);
    EXPECT_TRUE(streams[0] == streams[1]) << "composing ahead changed the pictures";

    // A build record of another size than the slide source's is refused.
    CPhotoSlideSource src;
    src.Setup(kW, kH, 29.97);
    CSlidePictures pictures(src);
    CEncodedVideo video(pictures);
    CDVDParams params;  // 720 x 480
    EXPECT_FALSE(video.Open(params));
}

// A video source abandoned part-way (a cancelled build) stops its composer.
TEST_F(SlidePictures, VideoSlideStopsWhenAbandoned) {
    CPhotoSlideSource src;
    src.Setup(kW, kH, 29.97);
    for (int i = 0; i < 20; ++i) src.AddPhoto(dir / "a.png", 1000, 500, kBlend, kZoomIn);
    CDVDParams params;
    params.width = kW;
    params.height = kH;
    CSlidePictures pictures(src);
    auto video = std::make_unique<CEncodedVideo>(pictures);
    ASSERT_TRUE(video->Open(params) && video->Start());
    uint8_t pack[2048];
    EXPECT_GT(video->ReadCoded(pack, sizeof pack), 0);
    video.reset();  // must return, not wait for the remaining pictures
}

// The sound time line of a show with four slides starting at 0, 5, 10 and 14 s.
class AudioTimeline : public ::testing::Test {
protected:
    void SetUp() override {
        src.Setup(720, 576, 25.0);  // 25 frames a second: whole-frame times
        src.AddPhoto("", 4000, 1000, kBlend, kZoomIn);
        src.AddPhoto("", 4000, 1000, kBlend, kZoomIn);
        src.AddPhoto("", 3000, 1000, kBlend, kZoomIn);
        src.AddPhoto("", 3000, 1000, kBlend, kZoomIn);
        ASSERT_EQ(src.TotalFrames(), 450);
    }
    static std::vector<std::vector<int>> Rows(const CPhotoSlideSource& s) {
        std::vector<std::vector<int>> rows;
        for (const AudioSegment& a : s.Segments()) rows.push_back({a.start, a.end, a.kind, a.index, a.offset});
        return rows;
    }
    TempDir dir;
    CPhotoSlideSource src;
};

TEST_F(AudioTimeline, NarrationPausesTheMusicWhichResumesWhereItStopped) {
    WriteSilentWav(dir / "music.wav", 60.0);
    WriteSilentWav(dir / "narration.wav", 10.0);
    src.AddNarration(dir / "narration.wav", 3);
    src.AddMusic(dir / "music.wav");
    src.BuildAudioTimeline();
    const std::vector<std::vector<int>> want = {
        {0, 140000, kSegmentMusic, 0, 0},
        {140000, 240000, kSegmentNarration, 0, 0},
        {240000, 700000, kSegmentMusic, 0, 140000},
    };
    EXPECT_EQ(Rows(src), want);
}

TEST_F(AudioTimeline, NarrationsWithoutMusicOrAfterIt) {
    WriteSilentWav(dir / "n0.wav", 2.0);
    WriteSilentWav(dir / "n3.wav", 1.0);
    WriteSilentWav(dir / "music.wav", 5.0);
    {
        CPhotoSlideSource s;
        s.Setup(720, 576, 25.0);
        s.AddPhoto("", 4000, 1000, kBlend, kZoomIn);
        s.AddNarration(dir / "n0.wav", 0);
        s.BuildAudioTimeline();
        EXPECT_EQ(Rows(s), (std::vector<std::vector<int>>{{0, 20000, kSegmentNarration, 0, 0}}));
    }
    // Music is over at 5 s; the narration of slide 3 follows at 14 s.
    src.AddNarration(dir / "n3.wav", 3);
    src.AddNarration(dir / "missing.wav", 1);  // no length: left out
    src.AddNarration(dir / "n0.wav", 9);       // no such slide: left out of the layout
    src.AddMusic(dir / "music.wav");
    src.AddMusic(dir / "missing.wav");
    EXPECT_EQ(src.NarrationCount(), 2);
    EXPECT_EQ(src.MusicCount(), 1);
    src.BuildAudioTimeline();
    const std::vector<std::vector<int>> want = {
        {0, 50000, kSegmentMusic, 0, 0},
        {140000, 150000, kSegmentNarration, 0, 0},
    };
    EXPECT_EQ(Rows(src), want);
    // Silence between the music's end and the narration.
    const std::vector<int16_t> pcm = ReadAllAudio(src);
    EXPECT_EQ(pcm.size(), size_t(15 * 48000));
}

TEST_F(AudioTimeline, SegmentsNeverExceedTheirLimit) {
    WriteSilentWav(dir / "n.wav", 0.5);
    WriteSilentWav(dir / "m.wav", 0.2);
    CPhotoSlideSource s;
    s.Setup(720, 576, 25.0);
    for (int i = 0; i < kMaxSlides; ++i) s.AddPhoto("", 40, 40, kBlend, kPanZoomNone);
    for (int i = 0; i < kMaxMusicFiles + 5; ++i) s.AddMusic(dir / "m.wav");
    for (int i = 0; i < kMaxNarrations + 5; ++i) s.AddNarration(dir / "n.wav", i);
    EXPECT_EQ(s.MusicCount(), kMaxMusicFiles);
    EXPECT_EQ(s.NarrationCount(), kMaxNarrations);
    s.BuildAudioTimeline();
    ASSERT_LE(s.Segments().size(), size_t(kMaxAudioSegments));
    for (size_t i = 1; i < s.Segments().size(); ++i) {
        EXPECT_LE(s.Segments()[i - 1].end, s.Segments()[i].start) << "segment " << i;
        EXPECT_LT(s.Segments()[i].start, s.Segments()[i].end) << "segment " << i;
    }
}

TEST(SlideAudio, NoSoundEndsAtOnceAndAZeroRateIsSafe) {
    CPhotoSlideSource src;
    src.Setup(kW, kH, 0.0);  // falls back to the compositor's rate
    EXPECT_DOUBLE_EQ(src.FrameRate(), 29.97);
    src.AddPhoto("", 1000, 1000, kBlend, kZoomIn);
    src.BuildAudioTimeline();
    uint8_t buf[64];
    EXPECT_EQ(src.ReadAudio(buf, sizeof buf), 0);
    EXPECT_EQ(src.ReadAudio(buf, 3), 0);
}

// Music (a ramp, so that its resume point shows) with a narration on slide 1
// that begins with a 10 ms beep.
TEST(SlideAudio, PcmFollowsTheTimeline) {
    TempDir dir;
    const int musicFrames = 2 * 48000;
    WriteStereoWav(dir / "music.wav", musicFrames, [](int i) { return int16_t(i / 3); });
    WriteStereoWav(dir / "narration.wav", 24000, [](int i) { return int16_t(i < 480 ? -20000 : -3000); });

    CPhotoSlideSource src;
    src.Setup(kW, kH, 29.97);
    for (int i = 0; i < 3; ++i) src.AddPhoto("", 1000, 500, kBlend, kZoomIn);  // 29 + 14 frames
    src.AddNarration(dir / "narration.wav", 1);
    src.AddMusic(dir / "music.wav");
    src.BuildAudioTimeline();
    ASSERT_EQ(src.Segments().size(), 3u);

    const std::vector<int16_t> pcm = ReadAllAudio(src);
    ASSERT_EQ(pcm.size(), size_t(musicFrames + 24000));

    // The beep starts within one picture of slide 1's first picture.
    const size_t beep = size_t(std::find(pcm.begin(), pcm.end(), int16_t(-20000)) - pcm.begin());
    const double slideStart = src.SlideFrames(0) / 29.97;
    EXPECT_NEAR(beep / 48000.0, slideStart, 1.0 / 29.97);
    // Music before it, from its start.
    for (size_t i = 0; i + 1 < beep; i += 997) EXPECT_NEAR(pcm[i], int(i / 3), 1) << i;
    EXPECT_EQ(pcm[beep + 479], -20000);
    EXPECT_EQ(pcm[beep + 480], -3000);
    EXPECT_EQ(pcm[beep + 23999], -3000);
    // Then the music resumes where it stopped (within a few ms of seeking).
    const size_t resume = beep + 24000;
    for (size_t i = resume + 500; i < pcm.size(); i += 1009) {
        const double musicAt = double(i - 24000);
        EXPECT_NEAR(pcm[i], musicAt / 3, 48.0 * 5 / 3) << "sample " << i;
    }
    uint8_t tail[8];
    EXPECT_EQ(src.ReadAudio(tail, sizeof tail), 0);
}

TEST(SlideAudio, MissingMusicPlaysAsSilenceOfItsMeasuredLength) {
    TempDir dir;
    WriteStereoWav(dir / "music.wav", 48000, [](int) { return int16_t(5000); });
    CPhotoSlideSource src;
    src.Setup(kW, kH, 29.97);
    src.AddPhoto("", 1000, 500, kBlend, kZoomIn);
    src.AddMusic(dir / "music.wav");
    src.BuildAudioTimeline();
    std::filesystem::remove(dir / "music.wav");
    const std::vector<int16_t> pcm = ReadAllAudio(src);
    EXPECT_EQ(pcm.size(), 48000u);
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), int16_t(0)), 48000);
}

// The coded sound of a show: LPCM or Layer II from the time line, and for a
// show without music or narration, silence as long as the pictures.
TEST(AudioSlide, CodesTheTimelineOrSilenceAsLongAsThePictures) {
    TempDir dir;
    WriteStereoWav(dir / "music.wav", 48000, [](int i) { return int16_t((i % 100) * 100); });
    for (bool withMusic : {false, true}) {
        for (bool compressed : {false, true}) {
            CPhotoSlideSource src;
            src.Setup(kW, kH, 29.97);
            src.AddPhoto("", 2000, 1000, kBlend, kZoomIn);  // 59 + 29 frames
            if (withMusic) src.AddMusic(dir / "music.wav");
            src.BuildAudioTimeline();
            src.SetCompressed(compressed);
            CSlideSound sound(src);
            CCodedAudio audio(sound, src.Compressed());
            ASSERT_TRUE(audio.Open(0)) << audio.ErrorText();
            EXPECT_EQ(audio.StreamKind(), compressed ? AudioKind::kMpeg : AudioKind::kLpcm);
            EXPECT_EQ(sound.IsSilent(), !withMusic);
            std::vector<uint8_t> pack(2016);
            uint32_t lastTime = 0;
            int64_t bytes = 0;
            for (int guard = 0; guard < 100000; ++guard) {
                const uint32_t t = audio.NextTime();
                const int n = audio.ReadCoded(pack.data(), int(pack.size()));
                if (n == 0) break;
                lastTime = t;
                bytes += n;
            }
            EXPECT_EQ(audio.NextTime(), kEndOfStream);
            const double seconds = withMusic ? 1.0 : (src.TotalFrames() + 5) / 29.97;
            // The last read starts within one packet of the end.
            EXPECT_NEAR(lastTime / 90000.0, seconds, 0.05) << withMusic << compressed;
            if (!compressed) {
                EXPECT_EQ(bytes, withMusic ? 192000 : src.PictureLengthPcmBytes());
            }
        }
    }
}

}  // namespace
}  // namespace lumivale

namespace lumivale {
namespace {

// The compositor's fast paths against the plain per-pixel forms they replace.
TEST(ImageFxKernels, ResampleWindowMatchesTheFourTapForm) {
    const int sw = 97, sh = 61;
    std::vector<uint8_t> src(size_t(sw) * sh * kFxPixelBytes);
    uint32_t seed = 12345;
    for (uint8_t& v : src) v = uint8_t((seed = seed * 1103515245 + 12345) >> 23);
    struct Window {
        double x, y, w, h;
        int dw, dh;
    } windows[] = {{0, 0, 97, 61, 97, 61},      {9.7, 6.1, 77.6, 48.8, 97, 61}, {0.3, 0.7, 40, 30, 120, 90},
                   {50.5, 20.25, 46.5, 40.75, 64, 48}, {0, 0, 97, 61, 30, 20},   {-3, -2, 110, 70, 50, 40}};
    for (const Window& w : windows) {
        std::vector<uint8_t> got(size_t(w.dw) * w.dh * kFxPixelBytes, 0x5A);
        ResampleWindow(src.data(), sw, sh, w.x, w.y, w.w, w.h, got.data(), w.dw, w.dh);
        for (int j = 0; j < w.dh; ++j)
            for (int i = 0; i < w.dw; ++i) {
                auto at = [](double origin, double step, int k, int limit, int& a, int& b, int& wgt) {
                    const double f = origin + k * step;
                    int ia = int(std::floor(f));
                    const double frac = f - ia;
                    ia = std::clamp(ia, 0, limit - 1);
                    a = ia;
                    b = ia + 1 < limit ? ia + 1 : ia;
                    wgt = std::clamp(int(frac * 256), 0, 256);
                };
                int x0, x1, wx, y0, y1, wy;
                at(w.x, w.w / w.dw, i, sw, x0, x1, wx);
                at(w.y, w.h / w.dh, j, sh, y0, y1, wy);
                const uint8_t* d = &got[(size_t(j) * w.dw + i) * kFxPixelBytes];
                for (int c = 0; c < 3; ++c) {
                    auto px = [&](int x, int y) { return uint32_t(src[(size_t(y) * sw + x) * kFxPixelBytes + c]); };
                    const uint32_t top = px(x0, y0) * (256 - wx) + px(x1, y0) * wx;
                    const uint32_t bottom = px(x0, y1) * (256 - wx) + px(x1, y1) * wx;
                    ASSERT_EQ(d[c], uint8_t((top * (256 - wy) + bottom * wy) >> 16))
                        << "window " << w.x << "," << w.y << " pixel " << i << "," << j << " channel " << c;
                }
                ASSERT_EQ(d[3], 0x5A);  // the fourth byte is left alone
            }
    }
}

TEST(ImageFxKernels, BlendMatchesPerByteRounding) {
    CYUV420Image a, b, out;
    ASSERT_TRUE(a.Allocate(256, 256) && b.Allocate(256, 256) && out.Allocate(256, 256));
    // Every pair of byte values occurs in the luma plane.
    for (int i = 0; i < a.lumaSize; ++i) {
        a.Y[i] = uint8_t(i >> 8);
        b.Y[i] = uint8_t(i);
    }
    // The fixed cases, and the alphas of a 59-frame transition.
    std::vector<double> alphas = {0.0, 0.1, 1.0 / 3, 0.5, 0.77, 1.0};
    for (int k = 1; k < 59; ++k) alphas.push_back(k / 59.0);
    for (double alpha : alphas) {
        Blend(a, b, alpha, out);
        for (int i = 0; i < a.totalSize; ++i)
            ASSERT_EQ(out.Y[i], uint8_t(std::lround(b.Y[i] * alpha + a.Y[i] * (1.0 - alpha)))) << alpha << " " << i;
    }
}

}  // namespace
}  // namespace lumivale
