// End to end: `lumivale encode-video` on y4m files made by FFmpeg, the
// result checked with ffprobe/ffmpeg; and the encoder's own reconstruction
// against FFmpeg's decoding of the same stream.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/dvd_params.h"
#include "mpeg2enc/encoder.h"
#include "mpeg2enc/y4m_reader.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;


std::string MakeY4m(const test::TempDir& dir, const std::string& name, const std::string& source, int frames) {
    const std::string path = dir / name;
    const auto r = test::Run("ffmpeg -nostdin -v error -y -f lavfi -i " + Quote(source) + " -frames:v " +
                       std::to_string(frames) + " -pix_fmt yuv420p " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

std::string Probe(const std::string& file, const std::string& entries) {
    return test::Run("ffprobe -v error -select_streams v:0 -show_entries " + entries + " -of default=nw=1 " + Quote(file))
        .output;
}

TEST(EncodeVideoCommand, DecodesCleanlyWithTheChosenFormat) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("ffprobe");
    test::TempDir dir;
    struct Case {
        const char* source;
        int frames;
        std::string args;
        const char* size;
        const char* rate;
        const char* aspect;
        const char* types;  // of each group of 15, in display order
    } cases[] = {
        // 720x480 into NTSC, 4:3, I and P pictures only.
        {"testsrc2=size=720x480:rate=30000/1001", 40, "--tv ntsc --aspect 4:3 --bitrate 5000000 --bframes 0 --gop 15",
         "width=720\nheight=480", "30000/1001", "4:3", "IPPPPPPPPPPPPPP"},
        // A wide 2.39:1 source letterboxed into PAL 16:9 with the preset
        // matrices, two B pictures between references (the default).
        {"mandelbrot=size=478x200:rate=25", 31, "--tv pal --aspect 16:9 --intra-matrix Default", "width=720\nheight=576",
         "25/1", "16:9", "IBBPBBPBBPBBPBP"},
    };
    for (const auto& c : cases) {
        const std::string in = MakeY4m(dir, "in.y4m", c.source, c.frames);
        const std::string out = dir / "out.m2v";
        const auto r = test::Run(Quote(test::BuiltProgram("lumivale")) + " encode-video " + Quote(in) + " -o " + Quote(out) +
                           " " + c.args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(std::to_string(c.frames) + " pictures coded"), std::string::npos) << r.output;

        const auto dec = test::Run("ffmpeg -nostdin -v error -xerror -i " + Quote(out) + " -f null -");
        EXPECT_EQ(dec.status, 0) << dec.output;
        EXPECT_TRUE(dec.output.empty()) << dec.output;
        EXPECT_EQ(Probe(out, "stream=nb_read_frames -count_frames"), "nb_read_frames=" + std::to_string(c.frames) + "\n");
        const std::string info = Probe(out, "stream=codec_name,profile,level,width,height,r_frame_rate,display_aspect_ratio");
        EXPECT_NE(info.find("codec_name=mpeg2video"), std::string::npos) << info;
        EXPECT_NE(info.find("profile=Main"), std::string::npos) << info;
        EXPECT_NE(info.find("level=8"), std::string::npos) << info;  // Main Level
        EXPECT_NE(info.find(c.size), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("r_frame_rate=") + c.rate), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("display_aspect_ratio=") + c.aspect), std::string::npos) << info;

        // Closed groups of 15: an I picture every 15 pictures, P (and B)
        // pictures between, each group ending on a reference picture.
        const auto frames = test::Run("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " + Quote(out)).output;
        std::string types;
        for (char ch : frames)
            if (ch == 'I' || ch == 'P' || ch == 'B') types += ch;
        ASSERT_EQ(int(types.size()), c.frames);
        for (int i = 0; i < c.frames; ++i) EXPECT_EQ(types[size_t(i)], c.types[i % 15]) << i;
        EXPECT_EQ(test::Run("ffmpeg -nostdin -hide_banner -i " + Quote(out) + " -c copy -bsf:v trace_headers -f null - 2>&1 | grep -c 'closed_gop.*= 1$'")
                      .output,
                  std::to_string((c.frames + 14) / 15) + "\n");
    }
}

// A settings file's section [QXMPG] configures the encoder in place of the
// options, and names the output when -o does not.
TEST(EncodeVideoCommand, SettingsFileConfiguresTheEncoder) {
    LUMIVALE_REQUIRE_PROGRAM("ffprobe");
    test::TempDir dir;
    const std::string in = MakeY4m(dir, "in.y4m", "testsrc2=size=352x288:rate=25", 30);
    const std::string out = dir / "from_settings.m2v";
    test::WriteFileText(dir / "encoder.ini", "[QXMPG]\nOutputWidth=352\nOutputHeight=288\nVideoFormat=PAL\n"
                                             "FrameRate=25\nAspectRatio=4:3\nMaxKeyframeInterval=6\nBFrames=1\n"
                                             "TargetBitRate=2000000\nOutputVideoFileName=" + out + "\n");
    const auto r = test::Run(Quote(test::BuiltProgram("lumivale")) + " encode-video " + Quote(in) + " --settings " +
                             Quote(dir / "encoder.ini") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Probe(out, "stream=width,height,r_frame_rate,display_aspect_ratio"),
              "width=352\nheight=288\ndisplay_aspect_ratio=4:3\nr_frame_rate=25/1\n");
    const std::string types = test::Run("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " + Quote(out)).output;
    EXPECT_EQ(std::count(types.begin(), types.end(), 'I'), 5) << types;  // one every 6 pictures
    EXPECT_EQ(std::count(types.begin(), types.end(), 'B'), 10) << types;  // IBPBPP: one B between references
    const auto missing = test::Run(Quote(test::BuiltProgram("lumivale")) + " encode-video " + Quote(in) + " 2>&1");
    EXPECT_NE(missing.status, 0);
}

TEST(EncodeVideoCommand, ReportsBadInputAndKeepsNoPartialFile) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    test::TempDir dir;
    const std::string out = dir / "out.m2v";
    const std::string prog = Quote(test::BuiltProgram("lumivale")) + " encode-video ";
    auto r = test::Run(prog + Quote(dir / "missing.y4m") + " -o " + Quote(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Cannot read the video file"), std::string::npos) << r.output;

    test::WriteFileText(dir / "x.y4m", "YUV4MPEG2 W64 H48 F25:1 C422\nFRAME\n");
    r = test::Run(prog + Quote(dir / "x.y4m") + " -o " + Quote(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("is not a YUV4MPEG2 4:2:0 video file"), std::string::npos) << r.output;
    EXPECT_FALSE(std::ifstream(out).good());

    // A file cut inside its third picture: the two whole pictures are coded,
    // the damage is reported with a failing status.
    const std::string in = MakeY4m(dir, "cut.y4m", "testsrc2=size=64x48:rate=25", 3);
    test::Run("truncate -s -100 " + Quote(in));
    r = test::Run(prog + Quote(in) + " -o " + Quote(out) + " --tv pal");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Cannot read the video file"), std::string::npos) << r.output;
    EXPECT_EQ(Probe(out, "stream=nb_read_frames -count_frames"), "nb_read_frames=2\n");

    // Over an existing output, a cut input keeps that output whole; its two
    // pictures go to the partial file beside it.
    const std::string good = MakeY4m(dir, "good.y4m", "testsrc2=size=64x48:rate=25", 5);
    ASSERT_EQ(test::Run(prog + Quote(good) + " -o " + Quote(out) + " --tv pal").status, 0);
    const auto whole = test::ReadFileBytes(out);
    r = test::Run(prog + Quote(in) + " -o " + Quote(out) + " --tv pal");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(test::ReadFileBytes(out), whole);
    EXPECT_EQ(Probe(out + ".partial", "stream=nb_read_frames -count_frames"), "nb_read_frames=2\n");

    r = test::Run(prog + Quote(in) + " -o " + Quote(out) + " --inter-matrix 1234");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("quantiser matrix text"), std::string::npos) << r.output;
}

// What the encoder predicts from must be what a decoder shows: any slip in
// the coefficient tables, the inverse quantiser or the prediction shows up as
// a growing difference; only IDCT rounding (a level or two) may remain.
TEST(EncoderReconstruction, MatchesFfmpegDecoding) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    // Slow zooming detail, and a picture scrolling about 10 and 25 pixels a
    // picture (vectors that need f_codes above 1).
    for (const char* source : {"mandelbrot=size=352x240:rate=30000/1001",
                               "testsrc2=size=352x240:rate=30000/1001,scroll=h=0.03:v=0.01",
                               "testsrc2=size=352x240:rate=30000/1001,scroll=h=-0.07"}) {
        SCOPED_TRACE(source);
        test::TempDir dir;
        const std::string in = MakeY4m(dir, "in.y4m", source, 30);
        CY4mReader reader;
        ASSERT_EQ(reader.Open(in), CY4mReader::OpenResult::kOk);
        CDVDParams p;
        SetTvFormat(p, 2, 0, 0);
        p.videoBitRate = 2000000;
        CEncoder enc;
        ASSERT_TRUE(enc.InitFromParams(p));
        enc.SetPictureSource(&reader);
        enc.Start();
        // One read takes a whole group; keep the last picture of each.
        std::vector<uint8_t> stream, buf(1 << 22);
        std::vector<std::vector<uint8_t>> lastOfGroup;
        for (int n; (n = enc.Read(buf.data(), int(buf.size()))) > 0;) {
            stream.insert(stream.end(), buf.begin(), buf.begin() + n);
            const CYUV420Image& rec = enc.LastReconstruction();
            lastOfGroup.emplace_back(rec.Y, rec.Y + rec.totalSize);
        }
        ASSERT_EQ(lastOfGroup.size(), 2u);
        test::WriteFileBytes(dir / "out.m2v", stream);
        ASSERT_EQ(test::Run("ffmpeg -nostdin -v error -xerror -y -i " + Quote(dir / "out.m2v") +
                            " -f rawvideo -pix_fmt yuv420p " + Quote(dir / "dec.yuv"))
                      .status,
                  0);
        const auto dec = test::ReadFileBytes(dir / "dec.yuv");
        const size_t frame = 352 * 240 * 3 / 2;
        ASSERT_EQ(dec.size(), 30 * frame);
        for (int g = 0; g < 2; ++g) {
            // Groups of 18 and 12 pictures; each ends on a reference picture.
            const uint8_t* d = dec.data() + size_t(g == 0 ? 17 : 29) * frame;
            int maxDiff = 0;
            double se = 0;
            for (size_t i = 0; i < frame; ++i) {
                const int e = int(lastOfGroup[size_t(g)][i]) - d[i];
                maxDiff = std::max(maxDiff, std::abs(e));
                se += double(e) * e;
            }
            const double psnr = 10 * std::log10(255.0 * 255.0 * double(frame) / std::max(se, 1e-9));
            EXPECT_LE(maxDiff, 4) << "group " << g;
            EXPECT_GT(psnr, 55.0) << "group " << g;
        }
    }
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; ++i) se += double(int(a[i]) - b[i]) * (int(a[i]) - b[i]);
    return 10 * std::log10(255.0 * 255.0 * double(n) / std::max(se, 1e-9));
}

// B pictures are sent after the reference they predict from, yet FFmpeg
// shows every picture in its place: each decoded picture matches its own
// source picture (its number drawn in it) far better than its neighbours.
// A scene cut inside a group starts a new group with an I picture, and no
// other picture of the scenes is taken for a cut.
TEST(EncodeVideoCommand, BPicturesDecodeInDisplayOrderAndCutsStartGroups) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("ffprobe");
    test::TempDir dir;
    const std::string in = dir / "in.y4m";
    ASSERT_EQ(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i " +
                        Quote("testsrc=size=720x480:rate=30000/1001,trim=end_frame=25[a];"
                              "mandelbrot=size=720x480:rate=30000/1001,trim=end_frame=20,setpts=PTS-STARTPTS[b];"
                              "[a][b]concat=n=2") +
                        " -pix_fmt yuv420p " + Quote(in))
                  .status,
              0);
    for (int bFrames : {2, 1}) {
        SCOPED_TRACE(std::to_string(bFrames) + " B pictures");
        const std::string out = dir / "out.m2v";
        const auto r = test::Run(Quote(test::BuiltProgram("lumivale")) + " encode-video " + Quote(in) + " -o " +
                                 Quote(out) + " --bitrate 4000000 --bframes " + std::to_string(bFrames) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.output;
        const auto types = test::Run("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " + Quote(out)).output;
        std::string t;
        for (char ch : types)
            if (ch == 'I' || ch == 'P' || ch == 'B') t += ch;
        ASSERT_EQ(t.size(), 45u) << types;
        // Groups of 18 from the start and from the cut at picture 25.
        for (int i = 0; i < 45; ++i) EXPECT_EQ(t[size_t(i)] == 'I', i == 0 || i == 18 || i == 25 || i == 43) << i << " " << t;
        EXPECT_GT(std::count(t.begin(), t.end(), 'B'), 10) << t;

        ASSERT_EQ(test::Run("ffmpeg -nostdin -v error -xerror -y -i " + Quote(out) + " -f rawvideo -pix_fmt yuv420p " +
                            Quote(dir / "dec.yuv") + " && ffmpeg -nostdin -v error -y -i " + Quote(in) +
                            " -f rawvideo -pix_fmt yuv420p " + Quote(dir / "src.yuv"))
                      .status,
                  0);
        const auto dec = test::ReadFileBytes(dir / "dec.yuv");
        const auto src = test::ReadFileBytes(dir / "src.yuv");
        const size_t frame = 720 * 480 * 3 / 2;
        ASSERT_EQ(dec.size(), 45 * frame);
        ASSERT_EQ(src.size(), 45 * frame);
        for (size_t i = 0; i < 45; ++i) {
            const double own = Psnr(dec.data() + i * frame, src.data() + i * frame, frame);
            EXPECT_GT(own, 28.0) << "picture " << i;
            for (size_t j : {i - 1, i + 1})
                if (j < 45 && i < 24) {
                    EXPECT_GT(own, Psnr(dec.data() + i * frame, src.data() + j * frame, frame) + 3.0) << i << " vs " << j;
                }
        }
    }
}

}  // namespace
}  // namespace lumivale
