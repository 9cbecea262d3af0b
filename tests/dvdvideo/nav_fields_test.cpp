// The navigation fields set-top players use for fast forward, rewind and
// time search, read from titles the program builds, against what FFmpeg
// reports of the same VOBs: the ends of each VOBU's first reference
// pictures, the search pointers, the time map, the last VOBU and the
// sequence end.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "dvdvideo/ifo_layout.h"
#include "tests/dvdvideo/dvd_test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

struct CTitleBytes {
    std::vector<uint8_t> vob;
    std::vector<uint8_t> ifo;
    std::vector<test::CPackInfo> packs;
    std::vector<uint32_t> navs;  // sectors of the navigation packs
};

// Decode-order picture sizes and types, as FFmpeg's parser splits the video.
struct CPicture {
    size_t bytes = 0;
    char type = '?';
};

std::vector<CPicture> FfmpegPictures(const std::string& vob) {
    std::vector<CPicture> pictures;
    auto r = test::Run("ffprobe -v error -select_streams v -show_packets -show_entries packet=size -of csv=p=0 " +
                       Quote(vob));
    std::istringstream sizes(r.output);
    for (std::string line; std::getline(sizes, line);)
        if (!line.empty() && isdigit(static_cast<unsigned char>(line[0]))) pictures.push_back({std::stoul(line), '?'});
    r = test::Run("ffprobe -v error -select_streams v -show_frames -show_entries "
                  "frame=coded_picture_number,pict_type -of compact=p=0:nk=0 " + Quote(vob));
    std::istringstream frames(r.output);
    for (std::string line; std::getline(frames, line);) {
        const auto t = line.find("pict_type=");
        const auto n = line.find("coded_picture_number=");
        if (t == std::string::npos || n == std::string::npos) continue;
        const size_t index = std::stoul(line.substr(n + 21));
        if (index < pictures.size()) pictures[index].type = line[t + 10];
    }
    return pictures;
}

CTitleBytes ReadTitle(const std::string& videoTs, int set) {
    CTitleBytes t;
    t.vob = test::ReadFileBytes(test::Vob(videoTs, set, 1));
    char name[32];
    std::snprintf(name, sizeof name, "/VTS_%02d_0.IFO", set);
    t.ifo = test::ReadFileBytes(videoTs + name);
    t.packs = test::Packs(t.vob);
    for (size_t i = 0; i < t.packs.size(); ++i)
        if (t.packs[i].nav) t.navs.push_back(uint32_t(i));
    return t;
}

void CheckTitle(const std::string& videoTs, int set) {
    const CTitleBytes t = ReadTitle(videoTs, set);
    ASSERT_GT(t.navs.size(), 4u);
    const auto& vob = t.vob;

    // Where each byte of the video stream lies: the sector of every video pack.
    std::vector<std::pair<size_t, uint32_t>> videoBytes;  // (first ES byte, sector)
    size_t es = 0;
    for (size_t i = 0; i < t.packs.size(); ++i)
        if (t.packs[i].streamId == 0xE0) {
            videoBytes.push_back({es, uint32_t(i)});
            es += size_t(t.packs[i].payload);
        }
    auto sectorOf = [&](size_t byte) {
        auto it = std::upper_bound(videoBytes.begin(), videoBytes.end(), std::make_pair(byte, UINT32_MAX));
        return (it - 1)->second;
    };

    // Reference-picture ends: the pack holding each I or P picture's last byte.
    const auto pictures = FfmpegPictures(test::Vob(videoTs, set, 1));
    ASSERT_GT(pictures.size(), 10u);
    // The titles carry B pictures (the default): references and the B
    // pictures between them, sent after them, share the VOBUs.
    EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(), [](const auto& p) { return p.type == 'B'; }));
    std::vector<std::vector<uint32_t>> refEnds(t.navs.size());
    size_t at = 0;
    for (const auto& p : pictures) {
        const uint32_t first = sectorOf(at), last = sectorOf(at + p.bytes - 1);
        at += p.bytes;
        const size_t vobu = size_t(std::upper_bound(t.navs.begin(), t.navs.end(), first) - t.navs.begin()) - 1;
        if ((p.type == 'I' || p.type == 'P') && refEnds[vobu].size() < 3) refEnds[vobu].push_back(last - t.navs[vobu]);
    }
    for (size_t k = 0; k < t.navs.size(); ++k) {
        static constexpr size_t kFields[3] = {DSI::VOBU_1STREF_EA, DSI::VOBU_2NDREF_EA, DSI::VOBU_3RDREF_EA};
        for (size_t r = 0; r < 3; ++r)
            EXPECT_EQ(test::Dsi32(vob, t.navs[k], kFields[r]), r < refEnds[k].size() ? refEnds[k][r] : 0u)
                << "VOBU " << k << " reference " << r + 1;
    }

    // Search pointers: each names the VOBU playing that many half seconds
    // away, or "none" beyond the cell (these titles are one cell).
    static constexpr int kForward[19] = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    const uint32_t cellStart = test::Pci32(vob, t.navs.front(), PCI::VOBU_S_PTM);
    const uint32_t cellEnd = test::Pci32(vob, t.navs.back(), PCI::VOBU_E_PTM);
    int filled = 0;
    for (size_t k = 0; k < t.navs.size(); ++k) {
        const int64_t now = test::Pci32(vob, t.navs[k], PCI::VOBU_S_PTM);
        for (int e = 0; e < 19; ++e) {
            for (const int direction : {1, -1}) {
                const size_t field = direction > 0 ? DSI::FWDA + 4 * size_t(e) : DSI::BWDA + 4 * size_t(18 - e);
                const uint32_t value = test::Dsi32(vob, t.navs[k], field);
                const int64_t target = now + direction * int64_t(kForward[e]) * 45000;
                if (value == kSriEndOfCell) {
                    EXPECT_TRUE(target >= cellEnd || target < cellStart ||
                                (direction > 0 ? k + 1 == t.navs.size() : k == 0))
                        << "VOBU " << k << " entry " << e << " direction " << direction;
                    continue;
                }
                ++filled;
                ASSERT_TRUE(value & kSriForward) << "VOBU " << k;
                const int64_t sector = int64_t(t.navs[k]) + direction * int64_t(value & 0x3FFFFFFF);
                const auto it = std::find(t.navs.begin(), t.navs.end(), uint32_t(sector));
                ASSERT_NE(it, t.navs.end()) << "VOBU " << k << " entry " << e << " names no VOBU";
                const size_t j = size_t(it - t.navs.begin());
                EXPECT_NE(j, k);
                // The named VOBU plays at the target time, or is the nearest
                // other VOBU when the target falls inside this one.
                const int64_t s = test::Pci32(vob, t.navs[j], PCI::VOBU_S_PTM);
                const int64_t end = test::Pci32(vob, t.navs[j], PCI::VOBU_E_PTM);
                if (j != k + 1 && j + 1 != k) {
                    EXPECT_TRUE(s <= target && target < end) << "VOBU " << k << " entry " << e;
                }
            }
        }
    }
    EXPECT_GT(filled, int(t.navs.size()) * 4);

    // Time map: an entry for every whole second inside the title.
    const uint8_t* mat = t.ifo.data();
    const uint8_t* tmap = t.ifo.data() + 2048 * Get(mat, VTSI_MAT::VTS_TMAPT);
    const uint32_t entries = GetBE16(tmap, 0x0E);
    const uint32_t ticks = cellEnd - cellStart;
    EXPECT_EQ(entries, (ticks - 1) / 90000) << "title of " << ticks / 90000.0 << " s";
    for (uint32_t s = 0; s < entries; ++s) {
        const uint32_t sector = GetBE32(tmap, 0x10 + 4 * s) & 0x7FFFFFFF;
        ASSERT_TRUE(std::binary_search(t.navs.begin(), t.navs.end(), sector)) << s;
        EXPECT_LT(test::Pci32(vob, sector, PCI::VOBU_S_PTM) - cellStart, (s + 1) * 90000u) << s;
    }

    // The last VOBU holds the last pictures, and the sequence end code with
    // its end time.
    const uint32_t lastNav = t.navs.back();
    EXPECT_GE(sectorOf(es - 1), lastNav) << "the last VOBU has no pictures";
    const size_t lastVideo = size_t(videoBytes.back().second) * 2048;
    const auto& lastPack = t.packs[videoBytes.back().second];
    const size_t payloadEnd = lastVideo + 2048 - (lastPack.paddingLength >= 0 ? size_t(lastPack.paddingLength) + 6 : 0);
    EXPECT_EQ(GetBE32(vob.data(), payloadEnd - 4), 0x000001B7u) << "no sequence end code";
    for (size_t k = 0; k < t.navs.size(); ++k)
        EXPECT_EQ(test::Pci32(vob, t.navs[k], PCI::VOBU_SE_E_PTM), k + 1 == t.navs.size() ? cellEnd : 0u) << k;
}

TEST(NavigationFields, MatchThePicturesAndTimesOfRealTitles) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    const std::string clip = dir / "clip.mkv";
    const auto made = test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i "
                                "sine=frequency=440:sample_rate=48000 -t 12.5 -c:v mpeg4 -q:v 4 -c:a aac " +
                                Quote(clip));
    ASSERT_EQ(made.status, 0) << made.output;
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {
        {"NTSC, two titles", ""},
        {"PAL LPCM", "--tv pal --audio lpcm"},
        {"352x240", "--resolution low"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / "dvd";
        const auto r = test::Run(Quote(test::BuiltProgram("lumivale")) + " video -y " + c.options + " " + Quote(clip) +
                                 " " + Quote(clip + "@2-9") + " -o " + Quote(out));
        ASSERT_EQ(r.status, 0) << r.output;
        CheckTitle(out + "/VIDEO_TS", 1);
        CheckTitle(out + "/VIDEO_TS", 2);
        EXPECT_EQ(test::Run("ffmpeg -v error -xerror -i " + Quote(out + "/VIDEO_TS/VTS_01_1.VOB") + " -f null -")
                      .status, 0);
    }
}

}  // namespace
}  // namespace lumivale
