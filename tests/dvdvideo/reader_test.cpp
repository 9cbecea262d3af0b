// Whole titles built from ffmpeg-made elementary streams, read back with
// readers we did not write: lsdvd (libdvdread) and ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/dvdvideo/dvd_test_util.h"

namespace lumivale {
namespace {

using test::Quote;

using test::TempDir;

// Shares one suite-wide set of ffmpeg-made streams among all tests and gives each test a fresh
// disc folder. Each test builds titles into VIDEO_TS and then checks them with lsdvd, ffmpeg and
// the pack parser.
class DvdReaders : public ::testing::Test {
protected:
    // Runs once for the suite. When either program is missing it leaves fixtures_ null, and SetUp
    // then skips or fails every test before any fixture is used.
    static void SetUpTestSuite() {
        if (!test::HaveProgram("ffmpeg") || !test::HaveProgram("lsdvd")) return;
        fixtures_ = new TempDir;
        const std::string video =
            " -c:v mpeg2video -b:v 5M -maxrate 8M -bufsize 1835k -bf 0 -g 15 -flags +cgop"
            " -sc_threshold 1000000000 -pix_fmt yuv420p -f mpeg2video ";
        const std::string f = "ffmpeg -v error -y -f lavfi -i ";
        // Fixture() is called after fixtures_ is set, so each output lands inside the suite's
        // temporary folder.
        const std::string commands[] = {
            f + "testsrc2=size=720x480:rate=30000/1001:duration=10" + video + "-aspect 16:9 " + Fixture("ntsc_wide.m2v"),
            f + "testsrc2=size=720x480:rate=30000/1001:duration=6" + video + "-aspect 4:3 " + Fixture("ntsc.m2v"),
            f + "testsrc2=size=352x288:rate=25:duration=30" + video + "-aspect 4:3 " + Fixture("pal_352.m2v"),
            // Sound as long as the pictures, as a media file has it.
            f + "sine=frequency=440:sample_rate=48000:duration=10 -ac 2 -c:a pcm_s16le " + Fixture("tone.wav"),
            f + "sine=frequency=440:sample_rate=48000:duration=30 -ac 2 -c:a mp2 -b:a 224k -f mp2 " + Fixture("tone.mp2"),
            f + "sine=frequency=440:sample_rate=48000:duration=6 -ac 2 -c:a ac3 -b:a 192k -f ac3 " + Fixture("tone.ac3"),
        };
        for (const std::string& c : commands) {
            const auto r = test::Run(c);
            // One failing command drops the whole folder and nulls fixtures_. SetUp's assertion
            // then reports the failure in each test, instead of a missing file showing up later.
            if (r.status != 0) {
                std::fprintf(stderr, "fixture failed: %s\n%s\n", c.c_str(), r.output.c_str());
                delete fixtures_;
                fixtures_ = nullptr;
                return;
            }
        }
    }
    static void TearDownTestSuite() {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    // disc_ is a new temporary folder for each test, so titles from one test never appear in
    // another test's lsdvd listing.
    void SetUp() override {
        LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
        LUMIVALE_REQUIRE_PROGRAM("lsdvd");
        ASSERT_NE(fixtures_, nullptr) << "the ffmpeg fixtures could not be made";
        videoTs_ = disc_ / "VIDEO_TS";
        std::filesystem::create_directories(videoTs_);
    }

    // Without a fixture folder the bare name comes back; that only happens after SetUp has already
    // stopped the test.
    static std::string Fixture(const std::string& name) { return fixtures_ ? *fixtures_ / name : name; }

    enum class Sound { kNone, kLpcm, kMp2, kAc3 };

    // Returns a new source that the caller takes over. Returns null for kNone or for a fixture
    // that could not be parsed.
    static CAudio* MakeAudio(Sound sound) {
        switch (sound) {
            case Sound::kLpcm: return test::CLpcmSource::FromWav(Fixture("tone.wav"));
            case Sound::kMp2: return test::CFramedAudioSource::FromMp2File(Fixture("tone.mp2"));
            case Sound::kAc3: {
                // Reads a little short of the room, as sources near their end
                // do: the packs get a zero-length padding packet and stuffing.
                auto* ac3 = test::CFramedAudioSource::FromAc3File(Fixture("tone.ac3"));
                // Each entry caps one ReadPayload call, in order; once the list is used up, reads
                // fill the room again.
                if (ac3) ac3->shortReads = {2013, 2010, 2013, 2015, 2011};
                return ac3;
            }
            case Sound::kNone: break;
        }
        return nullptr;
    }

    // A video-file title over one of the elementary streams.
    int BuildVideoFile(int titleIndex, const std::string& m2v, int seconds, Sound sound, int64_t splitBytes = 0) {
        const bool pal = m2v.find("pal") != std::string::npos;
        const bool wide = m2v.find("wide") != std::string::npos;
        auto* video = test::CGopVideoSource::FromFile(Fixture(m2v), pal ? 25 : 30, pal ? 352 : 720, pal ? 288 : 480,
                                                      wide ? 1 : 0);
        EXPECT_NE(video, nullptr);
        CDVDParams params = test::ParamsFor(videoTs_);
        CDVDMplex mux;
        if (splitBytes) mux.SetPartSplitBytes(splitBytes);
        // Ownership of both sources passes to the multiplexer through the unique_ptrs.
        const int ok = mux.BuildFromVideoFile(titleIndex, params, std::unique_ptr<CVideo>(video),
                                              std::unique_ptr<CAudio>(MakeAudio(sound)), CVideoTitlePlan::Range(0, seconds));
        EXPECT_TRUE(ok) << DvdErrorName(mux.Error().code) << " " << mux.Error().detail;
        EXPECT_EQ(mux.TotalWarnings(), 0);
        // Only the part count of the last build is kept, so ExpectFfmpegReads must follow the
        // BuildVideoFile of the set it reads.
        parts_ = mux.PartCount();
        return ok;
    }

    struct Title {
        double seconds = 0;
        int chapters = 0;
        std::string format, aspect, audio;
        int width = 0, height = 0;
    };

    // The titles lsdvd lists for the disc folder.
    std::vector<Title> Lsdvd() {
        const auto r = test::Run("lsdvd -x " + Quote(disc_.Path()));
        lsdvdOutput_ = r.output;
        EXPECT_EQ(r.status, 0) << r.output;
        // libdvdread reports every table field it finds out of range.
        EXPECT_EQ(r.output.find("CHECK_VALUE"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("CHECK_ZERO"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ifoRead"), std::string::npos) << r.output;
        std::vector<Title> titles;
        const std::regex title(R"(Title: (\d+), Length: (\d+):(\d+):(\d+)\.(\d+) Chapters: (\d+))");
        const std::regex video(R"(Format: (\w+), Aspect ratio: ([\d/]+), Width: (\d+), Height: (\d+))");
        const std::regex audio(R"(Audio: 1, Language: .*?Format: (\w+))");
        std::smatch m;
        std::istringstream lines(r.output);
        std::string line;
        while (std::getline(lines, line)) {
            if (std::regex_search(line, m, title)) {
                Title t;
                // Reads hours, minutes, seconds and a millisecond part: "Length: 01:02:03.500"
                // gives 3600 + 120 + 3 + 0.5 = 3723.5 seconds.
                t.seconds = std::stoi(m[2]) * 3600 + std::stoi(m[3]) * 60 + std::stoi(m[4]) + std::stoi(m[5]) / 1000.0;
                t.chapters = std::stoi(m[6]);
                titles.push_back(t);
            } else if (!titles.empty() && titles.back().width == 0 && std::regex_search(line, m, video)) {
                titles.back().format = m[1];
                titles.back().aspect = m[2];
                titles.back().width = std::stoi(m[3]);
                titles.back().height = std::stoi(m[4]);
            } else if (!titles.empty() && titles.back().audio.empty() && std::regex_search(line, m, audio)) {
                titles.back().audio = m[1];
            }
        }
        return titles;
    }

    // ffmpeg decodes the title's VOB parts end to end without an error.
    void ExpectFfmpegReads(int set, bool audio) {
        // ffmpeg's concat protocol chains the parts from part 1 to parts_, so they decode as one
        // stream.
        std::string input = "concat:";
        for (int part = 1; part <= parts_; ++part) {
            if (part > 1) input += '|';
            input += test::Vob(videoTs_, set, part);
        }
        // -xerror makes ffmpeg stop with a failing status at the first decoding error.
        const auto r = test::Run("ffmpeg -hide_banner -xerror -i " + Quote(input) + " -f null - 2>&1");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("Video: mpeg2video"), std::string::npos) << r.output;
        if (audio) {
            EXPECT_NE(r.output.find("Audio:"), std::string::npos) << r.output;
        }
        // Catches both "Error" and "error" anywhere in the log.
        EXPECT_EQ(r.output.find("rror"), std::string::npos) << r.output;
    }

    // The pack rules every title keeps, checked on the packs just written.
    void ExpectPackRules(Sound sound) {
        const auto packs = test::Packs(test::ReadFileBytes(test::Vob(videoTs_, 1, 1)));
        ASSERT_GT(packs.size(), 2u);
        // The first pack must carry both the navigation data and the system header, and the next
        // one must carry video stream 0xE0.
        EXPECT_TRUE(packs[0].nav && packs[0].systemHeader);
        EXPECT_EQ(packs[1].streamId, 0xE0);
        EXPECT_EQ(packs[1].extension, (std::vector<uint8_t>{0x1E, 0x60, 0xE8}));
        int audioPacks = 0;
        bool stuffed = false, zeroPadding = false;
        for (size_t i = 0; i < packs.size(); ++i) {
            stuffed = stuffed || packs[i].stuffing > 0;
            zeroPadding = zeroPadding || packs[i].paddingLength == 0;
            // Every navigation pack is followed directly by a video pack.
            if (packs[i].nav && i + 1 < packs.size()) {
                EXPECT_EQ(packs[i + 1].streamId, 0xE0) << i;
            }
            // 0xC0 is MPEG audio stream 0, and 0xBD is private stream 1, which carries LPCM and
            // AC-3.
            const bool audio = packs[i].streamId == 0xC0 || packs[i].streamId == 0xBD;
            if (!audio) continue;
            // LPCM carries the P-STD extension in every packet, the others in their first.
            EXPECT_EQ(packs[i].pesFlags == 0x81, sound == Sound::kLpcm || audioPacks == 0) << i;
            ++audioPacks;
        }
        EXPECT_GT(audioPacks, 0);
        // Only the AC-3 source has short reads, so only it must produce stuffing and a zero-length
        // padding packet.
        if (sound == Sound::kAc3) {
            EXPECT_TRUE(stuffed && zeroPadding);
        }
    }

    static TempDir* fixtures_;
    TempDir disc_;
    std::string videoTs_;
    std::string lsdvdOutput_;
    // Stays 1 until a build sets it.
    int parts_ = 1;
};

TempDir* DvdReaders::fixtures_ = nullptr;

// Each case gets one title in a cleared VIDEO_TS. lsdvd's length, chapters, format, aspect, size
// and audio are compared with the expected values, and then ffmpeg must decode the title and its
// packs must keep the rules.
TEST_F(DvdReaders, TitlesOfEachFormatAndAudioKind) {
    struct Case {
        const char* m2v;
        int seconds;
        Sound sound;
        double length;
        int chapters;
        const char *format, *aspect;
        int width, height;
        const char* audio;
    } cases[] = {
        {"ntsc_wide.m2v", 10, Sound::kLpcm, 10.0, 1, "NTSC", "16/9", 720, 480, "lpcm"},
        // lsdvd gives the standard's full height; the half-height picture
        // size itself is checked in the IFO unit tests.
        {"pal_352.m2v", 30, Sound::kMp2, 30.0, 2, "PAL", "4/3", 352, 576, "mpeg1"},
        {"ntsc.m2v", 6, Sound::kAc3, 6.0, 1, "NTSC", "4/3", 720, 480, "ac3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m2v);
        // Clearing VIDEO_TS between cases leaves lsdvd exactly one title set to list.
        std::filesystem::remove_all(videoTs_);
        std::filesystem::create_directories(videoTs_);
        // Index 0 writes set 1, which ExpectFfmpegReads and ExpectPackRules then read.
        ASSERT_TRUE(BuildVideoFile(0, c.m2v, c.seconds, c.sound));
        const auto titles = Lsdvd();
        ASSERT_EQ(titles.size(), 1u) << lsdvdOutput_;
        const Title& t = titles[0];
        EXPECT_NEAR(t.seconds, c.length, 0.5) << lsdvdOutput_;
        EXPECT_EQ(t.chapters, c.chapters) << lsdvdOutput_;
        EXPECT_EQ(t.format, c.format) << lsdvdOutput_;
        EXPECT_EQ(t.aspect, c.aspect) << lsdvdOutput_;
        EXPECT_EQ(t.width, c.width) << lsdvdOutput_;
        EXPECT_EQ(t.height, c.height) << lsdvdOutput_;
        EXPECT_EQ(t.audio, c.audio) << lsdvdOutput_;
        ExpectFfmpegReads(1, true);
        ExpectPackRules(c.sound);
    }
}

// A split at 1 MiB (1 << 20 bytes) must break 10 seconds of 5 Mbit/s video into at least four
// parts.
TEST_F(DvdReaders, SplitTitleReadsAcrossItsParts) {
    ASSERT_TRUE(BuildVideoFile(0, "ntsc_wide.m2v", 10, Sound::kLpcm, 1 << 20));
    ASSERT_GE(parts_, 4);
    // Every part must begin with a navigation pack.
    for (int part = 1; part <= parts_; ++part) {
        const auto bytes = test::ReadFileBytes(test::Vob(videoTs_, 1, part));
        const auto packs = test::Packs(bytes);
        ASSERT_FALSE(packs.empty());
        EXPECT_TRUE(packs[0].nav) << part;
    }
    const auto titles = Lsdvd();
    ASSERT_EQ(titles.size(), 1u) << lsdvdOutput_;
    EXPECT_NEAR(titles[0].seconds, 10.0, 0.5);
    ExpectFfmpegReads(1, true);
    // Every picture of the source comes out of the parts.
    std::string input = "concat:";
    for (int part = 1; part <= parts_; ++part) {
        if (part > 1) input += '|';
        input += test::Vob(videoTs_, 1, part);
    }
    const auto r = test::Run("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " +
                       Quote(input));
    // 10 seconds at 30000/1001 frames per second come to 300 pictures, and all of them must
    // survive the split.
    EXPECT_EQ(std::atoi(r.output.c_str()), 300) << r.output;

    // The LPCM samples come back unchanged, up to the end of the pictures.
    TempDir out;
    // Only the sound is decoded, to raw 16-bit stereo, so it can be compared byte for byte with
    // the WAV's samples.
    ASSERT_EQ(test::Run("ffmpeg -v error -y -i " + Quote(input) + " -map 0:a -f s16le -ac 2 " + Quote(out / "dvd.raw"))
                  .status,
              0);
    ASSERT_EQ(test::Run("ffmpeg -v error -y -i " + Quote(Fixture("tone.wav")) + " -f s16le " + Quote(out / "src.raw"))
                  .status,
              0);
    const auto decoded = test::ReadFileBytes(out / "dvd.raw");
    const auto source = test::ReadFileBytes(out / "src.raw");
    // 192000 bytes is one second of 48 kHz stereo 16-bit sound, so a tenth of it, 19200 bytes, is
    // the loss allowed at the end.
    EXPECT_GE(decoded.size() + 192000 / 10, source.size()) << "more than 0.1 s of sound lost";
    // The decoded sound may not be longer than the source and must match its start exactly.
    ASSERT_LE(decoded.size(), source.size());
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), source.begin()));
}

// Sets 1 and 3 are built first, then set 2; lsdvd must list all three only once the gap is filled.
// The table-of-contents files are then removed, fix-toc must rewrite them byte for byte, and it
// must fail on an empty folder.
TEST_F(DvdReaders, FolderTableOfContents) {
    ASSERT_TRUE(BuildVideoFile(0, "ntsc.m2v", 6, Sound::kLpcm));
    // Index 2 writes VTS_03 while VTS_02 does not exist yet.
    ASSERT_TRUE(BuildVideoFile(2, "ntsc.m2v", 6, Sound::kAc3));
    EXPECT_EQ(Lsdvd().size(), 1u) << "VTS_03 after a gap is not listed\n" << lsdvdOutput_;
    ASSERT_TRUE(BuildVideoFile(1, "ntsc_wide.m2v", 10, Sound::kMp2));
    const auto titles = Lsdvd();
    ASSERT_EQ(titles.size(), 3u) << lsdvdOutput_;
    // Titles are listed in set order, so titles[1] is the 10-second MP2 title that was built last.
    EXPECT_NEAR(titles[1].seconds, 10.0, 0.5);
    EXPECT_EQ(titles[1].audio, "mpeg1");
    EXPECT_EQ(titles[2].audio, "ac3");

    // fix-toc rebuilds identical VIDEO_TS.IFO and BUP files.
    const auto ifo = test::ReadFileBytes(videoTs_ + "/VIDEO_TS.IFO");
    const auto bup = test::ReadFileBytes(videoTs_ + "/VIDEO_TS.BUP");
    const auto vtsBup = test::ReadFileBytes(videoTs_ + "/VTS_02_0.BUP");
    // The VTS_02 backup goes too, so fix-toc is also checked on rewriting a set's BUP.
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_02_0.BUP"}) std::filesystem::remove(videoTs_ + "/" + name);
    const std::string lumivale = test::BuiltProgram("lumivale");
    auto r = test::Run(Quote(lumivale) + " fix-toc " + Quote(disc_.Path()));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test::ReadFileBytes(videoTs_ + "/VIDEO_TS.IFO"), ifo);
    EXPECT_EQ(test::ReadFileBytes(videoTs_ + "/VIDEO_TS.BUP"), bup);
    EXPECT_EQ(test::ReadFileBytes(videoTs_ + "/VTS_02_0.BUP"), vtsBup);
    EXPECT_EQ(Lsdvd().size(), 3u);

    TempDir empty;
    r = test::Run(Quote(lumivale) + " fix-toc " + Quote(empty.Path()));
    // With no title set present, fix-toc exits with status 1 and names the first set's IFO in its
    // output.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("VTS_01_0.IFO"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace lumivale
