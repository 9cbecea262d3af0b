// Subtitle tracks through our DVD writer, read back by ffprobe, ffmpeg and
// lsdvd: a rendered ".srt" track and a VobSub pair passed through unchanged.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "audio/coded_audio.h"
#include "core/dvd_params.h"
#include "dvdvideo/dvd_mplex.h"
#include "media/decoded_pictures.h"
#include "media/decoded_sound.h"
#include "media/media_decoder.h"
#include "mpeg2enc/encoded_video.h"
#include "subtitle/subtitle_track.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

// Two cues, from 0.5 s to 2.0 s and from 2.5 s to 3.5 s, both inside the 4-second clip; the tests
// expect subpicture units at their starts, 0.5 s and 2.5 s.
const char* kSrt =
    "1\n00:00:00,500 --> 00:00:02,000\nHello DVD\n\n"
    "2\n00:00:02,500 --> 00:00:03,500\nSecond cue\nwith two lines\n\n";

void MakeClip(const TempDir& dir) {
    // Four seconds of a flat colour at 320x240 and 25 fps with a 440 Hz tone at 48 kHz, coded as
    // H.264 and AAC; BuildTitle reads this clip.mp4 from the same folder.
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i color=c=0x4060a0:size=320x240:rate=25 -f lavfi -i "
                       "sine=frequency=440:sample_rate=48000 -t 4 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
                       Quote(dir / "clip.mp4"));
    ASSERT_EQ(r.status, 0) << r.output;
}

// Builds one NTSC title of the clip with a subtitle track on subtitlePath.
void BuildTitle(const TempDir& dir, const std::string& subtitlePath) {
    // The writer puts its output here, so the folder is made before the multiplexer runs.
    const std::string folder = dir / "VIDEO_TS";
    std::filesystem::create_directories(folder);
    CMediaDecoder source;
    ASSERT_TRUE(source.Open(dir / "clip.mp4", true)) << MediaProblemName(source.Problem().code);
    CDVDParams params;
    SetTvFormat(params, 0, 0, 0);
    params.outputFolder = folder;
    params.compressAudio = 0;
    // Both decoders read from the one source; being declared after it, they are destroyed before
    // it.
    CDecodedPictures pictures(source);
    CDecodedSound sound(source);
    CDVDMplex mux;
    // On failure the message gives the error's name and its detail text.
    ASSERT_TRUE(mux.BuildFromVideoFile(0, params, std::make_unique<CEncodedVideo>(pictures),
                                       std::make_unique<CCodedAudio>(sound, false), CVideoTitlePlan::Range(0, 4),
                                       CreateSubtitleTrack(), subtitlePath))
        << DvdErrorName(mux.Error().code) << " " << mux.Error().detail;
}

// The subpicture payloads (stream 0x20) of a VOB, in file order.
std::vector<uint8_t> SubpicturePayload(const std::string& vob) {
    const std::vector<uint8_t> data = test::ReadFileBytes(vob);
    std::vector<uint8_t> out;
    // Walks whole 2048-byte packs only, so a partial pack at the end of the file is ignored.
    for (size_t pack = 0; pack + 2048 <= data.size(); pack += 2048) {
        const uint8_t* p = data.data() + pack;
        // The pack header is 14 bytes plus the stuffing count in the low three bits of byte 13;
        // the packs built in the VobSub test leave byte 13 zero, so their packet starts at byte
        // 14.
        size_t at = 14 + (p[13] & 7);
        // Keeps the nine fixed bytes of a PES header inside the pack; a missing start code means
        // the rest of the pack holds no packet.
        while (at + 9 < 2048) {
            if (p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1) break;
            const int id = p[at + 3];
            const size_t length = (size_t(p[at + 4]) << 8) | p[at + 5];
            if (id == 0xBD) {
                // The payload starts after the nine fixed bytes and the header data length in byte
                // 8; its first byte is the substream number. For a test pack with header 5: packet
                // at 14, substream byte at 28, data from 29 to 14 + 6 + (take + 9), so exactly
                // take bytes.
                const size_t payload = at + 9 + p[at + 8];
                if (p[payload] == 0x20) out.insert(out.end(), p + payload + 1, p + at + 6 + length);
            }
            // The length field counts the bytes after the six-byte start of the packet, so this
            // lands on the next start code or on the zero fill.
            at += 6 + length;
        }
    }
    return out;
}

std::vector<double> PacketTimes(const std::string& vob, const std::string& stream) {
    auto r = test::Run("ffprobe -v error -select_streams " + stream +
                       " -show_entries packet=pts_time -of csv=p=0 " + Quote(vob));
    std::vector<double> times;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        if (line == "N/A") continue;  // pictures without their own time stamp
        char* end = nullptr;
        const double t = std::strtod(line.c_str(), &end);
        // A value counts only if the whole line parsed; any other text fails the test but the
        // remaining lines are still read.
        if (end != line.c_str() && *end == 0) times.push_back(t);
        else ADD_FAILURE() << "ffprobe: " << line;
    }
    return times;
}

// Grey rows of the picture at a time, with or without the subtitles laid over it.
std::vector<uint8_t> GreyFrame(const std::string& vob, double at, bool overlay, const std::string& png) {
    // Overlays the first subtitle stream on the video, so the frame shows what a player shows;
    // `-ss` after the input decodes up to that time.
    const std::string filter = overlay ? " -filter_complex \"[0:v][0:s:0]overlay\"" : "";
    auto r = test::Run("ffmpeg -v error -y -i " + Quote(vob) + filter + " -ss " + std::to_string(at) +
                       " -frames:v 1 " + Quote(png));
    EXPECT_EQ(r.status, 0) << r.output;
    // Grey output has one byte per pixel, so the vector's size is width times height: 720 * 480 =
    // 345600 for the NTSC title.
    auto raw = test::Run("ffmpeg -v error -i " + Quote(png) + " -f rawvideo -pix_fmt gray -");
    return std::vector<uint8_t>(raw.output.begin(), raw.output.end());
}

TEST(SubtitleDvd, TextTrackBecomesASubpictureStreamThatReferenceToolsRead) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("ffprobe");
    TempDir dir;
    MakeClip(dir);
    test::WriteFileText(dir / "clip.srt", kSrt);
    BuildTitle(dir, dir / "clip.srt");
    const std::string vob = dir / "VIDEO_TS/VTS_01_1.VOB";

    auto streams = test::Run("ffprobe -v error -show_entries stream=codec_name,codec_type -of csv=p=0 " + Quote(vob));
    EXPECT_NE(streams.output.find("dvd_subtitle,subtitle"), std::string::npos) << streams.output;

    // Each unit starts at its cue plus the stream offsets. The first picture
    // shows one frame (3003 ticks) after the video offset; the writer adds
    // 13500 ticks to every subpicture time stamp on top of that offset.
    const std::vector<double> video = PacketTimes(vob, "v:0");
    const std::vector<double> units = PacketTimes(vob, "s:0");
    ASSERT_FALSE(video.empty());
    ASSERT_EQ(units.size(), 2u);
    // The smallest presentation time is taken rather than the first listed packet, whose stamp
    // need not be the earliest.
    const double first = *std::min_element(video.begin(), video.end());
    const double videoOffset = first - 3003.0 / 90000.0;
    // The tolerance, 1001/30000 s, about 0.033 s, is one NTSC frame. With a first picture at
    // 0.2335 s, videoOffset is 0.2001 s, and a unit at 0.8501 s traces back to 0.8501 - 0.2001 -
    // 0.15 = 0.5 s.
    EXPECT_NEAR(units[0] - videoOffset - 13500.0 / 90000.0, 0.5, 1001.0 / 30000.0);
    EXPECT_NEAR(units[1] - videoOffset - 13500.0 / 90000.0, 2.5, 1001.0 / 30000.0);

    // Every unit decodes without a complaint.
    auto decode = test::Run("ffmpeg -v error -i " + Quote(vob) +
                            " -filter_complex \"[0:v][0:s:0]overlay\" -f null -");
    EXPECT_EQ(decode.status, 0) << decode.output;
    // With `-v error`, any output at all means the decoder reported a problem.
    EXPECT_EQ(decode.output, "");

    // The text shows in the lower part of the picture and nowhere else. The
    // frame is kept beside the test for a look.
    const std::string png = (std::filesystem::current_path() / "subtitle_frame.png").string();
    // By the offsets above, the first cue begins near videoOffset + 0.65 s, so one second after
    // the first picture falls inside it.
    const auto with = GreyFrame(vob, first + 1.0, true, png);
    const auto without = GreyFrame(vob, first + 1.0, false, dir / "plain.png");
    ASSERT_EQ(with.size(), size_t(720 * 480));
    ASSERT_EQ(without.size(), with.size());
    int upper = 0, lower = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x)
            if (std::abs(int(with[y * 720 + x]) - int(without[y * 720 + x])) > 40) (y < 400 ? upper : lower)++;
    EXPECT_EQ(upper, 0);
    EXPECT_GT(lower, 500);
    std::printf("subtitle frame: %s\n", png.c_str());

    if (test::HaveProgram("lsdvd")) {
        auto listing = test::Run("lsdvd -s " + Quote(dir.Path()));
        size_t count = 0;
        // Each match advances the search by one character, so every "Subtitle: " is counted once.
        for (size_t at = 0; (at = listing.output.find("Subtitle: ", at)) != std::string::npos; ++at) ++count;
        EXPECT_EQ(count, 1u) << listing.output;
    }
}

TEST(SubtitleDvd, VobSubUnitsPassThroughAndItsPaletteReachesTheProgramChain) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    MakeClip(dir);
    // Real units from our own text renderer, packed as a VobSub pair.
    test::WriteFileText(dir / "clip.srt", kSrt);
    CSubTitleTrack text;
    // The track is opened only to draw its rendered units; their bytes become both the .sub
    // contents and the expected output.
    ASSERT_EQ(text.Open(dir / "clip.srt", 1, 0), 1);
    std::vector<uint8_t> sub, expected, unit(64000);
    // Sixteen palette entries; entries 0 and 1 are looked for in the lsdvd listing at the end.
    std::string idx =
        "# VobSub index file, v7\nsize: 720x480\n"
        "palette: 112233, ffff00, 000000, 808080, 445566, 778899, aabbcc, ddeeff, 010203, 040506, 070809, "
        "0a0b0c, 0d0e0f, 101112, 131415, 161718\nid: en, index: 0\n";
    const char* stamps[] = {"00:00:00:500", "00:00:02:500"};
    for (const char* stamp : stamps) {
        const int size = text.GetNextUnit(unit.data(), int(unit.size()));
        ASSERT_GT(size, 0);
        expected.insert(expected.end(), unit.begin(), unit.begin() + size);
        char line[80];
        // Each unit's filepos is the size of the .sub so far, so the first unit is at 0 and the
        // next at a multiple of 2048.
        std::snprintf(line, sizeof line, "timestamp: %s, filepos: %09zx\n", stamp, sub.size());
        idx += line;
        for (int at = 0; at < size;) {
            std::vector<uint8_t> pack(2048, 0);
            // Only a unit's first pack carries five bytes of header data, flagged by 0x80 in byte
            // 21.
            const int header = at == 0 ? 5 : 0;
            // The data fits in the pack after 24 + header bytes: 2019 bytes in a first pack, 2024
            // in later ones, so a 3000-byte unit takes 2019 + 981 in two packs.
            const int take = std::min(2048 - 24 - header, size - at);
            // The pack start code, then a byte whose leading 01 bits mark an MPEG-2 pack header;
            // the other header bytes stay zero.
            const uint8_t head[] = {0, 0, 1, 0xBA, 0x44};
            std::copy(head, head + 5, pack.begin());
            pack[16] = 1, pack[17] = 0xBD;
            // The packet length counts the three flag and length bytes, the header data, the
            // substream byte and the data: take + 4 + header.
            pack[18] = uint8_t((take + 4 + header) >> 8), pack[19] = uint8_t(take + 4 + header);
            pack[20] = 0x81, pack[21] = header ? 0x80 : 0, pack[22] = uint8_t(header);
            pack[23 + header] = 0x20;
            std::copy(unit.begin() + at, unit.begin() + at + take, pack.begin() + 24 + header);
            sub.insert(sub.end(), pack.begin(), pack.end());
            at += take;
        }
    }
    test::WriteFileBytes(dir / "clip.sub", sub);
    // The index gets the same base name as the .sub, beside it; only the .sub path is passed on.
    test::WriteFileText(dir / "clip.idx", idx);
    BuildTitle(dir, dir / "clip.sub");

    // The substream 0x20 payloads of the written VOB, joined in file order, must equal the
    // rendered units joined.
    EXPECT_EQ(SubpicturePayload(dir / "VIDEO_TS/VTS_01_1.VOB"), expected);

    // Checked only after the pass-through, so a missing lsdvd skips just the palette check.
    LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    auto listing = test::Run("lsdvd -P " + Quote(dir.Path()));
    // Entry 1 is yellow (Y 210, Cr 146, Cb 16), entry 0 is 0x112233 (Y 43, Cr 119, Cb 138).
    EXPECT_NE(listing.output.find("d29210"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("2b778a"), std::string::npos) << listing.output;
}

}  // namespace
}  // namespace lumivale
