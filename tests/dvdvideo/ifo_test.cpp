// VTS_nn_0.IFO from the multiplexer's chapters and navigation packs, and
// VIDEO_TS.IFO over a folder of title sets.

#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>

#include "core/byte_io.h"
#include "dvdvideo/chapter_plan.h"
#include "dvdvideo/dvd_ifo.h"
#include "dvdvideo/ifo_reader.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ps_syntax.h"
#include "tests/dvdvideo/dvd_test_util.h"

namespace lumivale {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// Uses 12 pictures per GOP at 25 fps and 15 otherwise, so each GOP lasts half a second; 250 s at
// 30 fps gives 7500 / 15 = 500 GOPs, and at least one GOP is always built. The audio pointer is
// handed to a unique_ptr, so the mux owns it.
int BuildSlideTitle(const std::string& folder, int titleIndex, int seconds, int fps = 30,
                    CAudio* audio = nullptr, int width = 720, int height = 480, int wide = 0) {
    const int pictures = fps == 25 ? 12 : 15;
    const int gops = std::max(1, seconds * fps / pictures);
    CDVDMplex mux;
    CDVDParams params = test::ParamsFor(folder);
    const int ok = mux.BuildFromSlideShow(
        titleIndex, params,
        std::unique_ptr<CVideo>(test::CGopVideoSource::Synthetic(gops, pictures, 400, fps, width, height, wide)),
        std::unique_ptr<CAudio>(audio), seconds);
    EXPECT_TRUE(ok) << DvdErrorName(mux.Error().code) << " " << mux.Error().detail;
    return ok;
}

TEST(TitleSetIfo, ThreeChapterSlideShow) {
    TempDir dir;
    // 250 s plans [0,120) [120,240) [240,360) [360,end): the last is never reached.
    ASSERT_TRUE(BuildSlideTitle(dir.Path(), 0, 250));
    const auto ifo = ReadFileBytes(dir / "VTS_01_0.IFO");
    ASSERT_GE(ifo.size(), 5u * 2048);
    // The backup copy must match the IFO byte for byte.
    EXPECT_EQ(ifo, ReadFileBytes(dir / "VTS_01_0.BUP"));
    const uint8_t* mat = ifo.data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mat), 12), "DVDVIDEO-VTS");
    const uint32_t ifoSectors = Get(mat, VTSI_MAT::VTSI_LAST_SECTOR) + 1;
    EXPECT_EQ(ifo.size(), ifoSectors * 2048u);
    const auto vobBytes = std::filesystem::file_size(test::Vob(dir.Path(), 1, 1));
    // The title set spans the IFO, the VOB and the BUP, so its last sector is two IFO sizes plus
    // the VOB's sectors, minus one.
    EXPECT_EQ(Get(mat, VTSI_MAT::VTS_LAST_SECTOR), 2 * ifoSectors + vobBytes / 2048 - 1);
    EXPECT_EQ(Get(mat, VTSI_MAT::VTSTT_VOBS), ifoSectors);

    const uint8_t* ptt = ifo.data() + 2048 * Get(mat, VTSI_MAT::VTS_PTT_SRPT);
    // 23 is the last byte of a chapter table for one title with three chapters: an 8-byte header,
    // one 4-byte title offset and three 4-byte entries, minus one.
    EXPECT_EQ(GetBE32(ptt, 4), 23u);
    const uint8_t* pgc = ifo.data() + 2048 * Get(mat, VTSI_MAT::VTS_PGCIT) + 0x10;
    // The plan has four chapters, but only three start inside 250 s, so one program and one cell
    // are written for each.
    EXPECT_EQ(pgc[PGC::NR_OF_PROGRAMS], 3);
    EXPECT_EQ(pgc[PGC::NR_OF_CELLS], 3);
    EXPECT_EQ(Get(pgc, PGC::CELL_PLAYBACK_OFFSET), 0x108u);
    // Program n enters at cell n; the fourth byte pads the map.
    EXPECT_EQ(GetBE32(pgc, 0x104), 0x01020300u);
    EXPECT_EQ(GetBE32(pgc, PGC::PALETTE), 0x00DB8B3Bu);
    // Chapter 2 starts at the first VOBU at or after 120 s; its cells chain.
    const uint8_t* cells = pgc + 0x108;
    const auto vob = ReadFileBytes(test::Vob(dir.Path(), 1, 1));
    uint32_t expectedFirst = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t* c = cells + 24 * i;
        EXPECT_EQ(c[0], i == 0 ? 0x02 : 0x08);
        // Cells run back to back from sector 0, so each one's first sector is the previous cell's
        // last sector plus one.
        EXPECT_EQ(Get(c, CELL_PLAYBACK::FIRST_SECTOR), expectedFirst) << i;
        const uint32_t last = Get(c, CELL_PLAYBACK::LAST_SECTOR);
        const uint32_t lastVobu = Get(c, CELL_PLAYBACK::LAST_VOBU_START_SECTOR);
        // The cell's last VOBU keeps the end-of-cell pointers, while its end
        // address still reaches the sector before the next cell.
        EXPECT_EQ(test::Dsi32(vob, lastVobu, DSI::NXT_VOBU), kSriEndOfCell) << i;
        EXPECT_EQ(test::Dsi32(vob, lastVobu, DSI::NXT_VIDEO), kSriEndOfCellVideo) << i;
        // VOBU_EA is relative to its own VOBU, so adding the last VOBU's start must land on the
        // cell's last sector.
        EXPECT_EQ(lastVobu + test::Dsi32(vob, lastVobu, DSI::VOBU_EA), last) << i;
        const double seconds = BcdTimeSeconds(c + CELL_PLAYBACK::PLAYBACK_TIME);
        // The first two cells hold 120 s each, and the last holds the remaining 250 - 240 = 10 s.
        EXPECT_NEAR(seconds, i < 2 ? 120 : 10, 1.0) << i;
        // The first VOBU of each cell: chapter number and zero cell time.
        EXPECT_EQ(vob[expectedFirst * 2048 + 0x407 + DSI::VOBU_C_IDN], i + 1);
        // (The first cell counts from the title's start, before the stream offset.)
        const uint32_t eltm = test::Dsi32(vob, expectedFirst, DSI::C_ELTM);
        if (i == 0) {
            EXPECT_EQ(eltm & 0xFFFFFFC0u, 0xC0u);
        } else {
            EXPECT_EQ(eltm, 0x000000C0u);
        }
        expectedFirst = last + 1;
    }
    // The cells cover the whole VOB, with no sector left over.
    EXPECT_EQ(expectedFirst, vobBytes / 2048);

    // Time map: one entry for every whole second inside the title, each a
    // VOBU start sector.
    const uint8_t* tmap = ifo.data() + 2048 * Get(mat, VTSI_MAT::VTS_TMAPT);
    const uint32_t entries = GetBE16(tmap, 0x0E);
    EXPECT_EQ(tmap[0x0C], 1);
    // The VOBU address map entry 499 is the 500th and last navigation pack.
    const uint32_t lastNav = GetBE32(ifo.data() + 2048 * Get(mat, VTSI_MAT::VTS_VOBU_ADMAP), 4 + 4 * 499);
    // These are 90 kHz ticks from the first VOBU's start to the last VOBU's end.
    const uint32_t titleTicks = test::Pci32(vob, lastNav, PCI::VOBU_E_PTM) - test::Pci32(vob, 0, PCI::VOBU_S_PTM);
    EXPECT_GE(titleTicks, 250u * 90000);
    // An entry is needed for each whole second strictly inside the title: 250.5 s is 22545000
    // ticks and gives 250 entries, while exactly 250 s gives 249, so no entry lands on the title's
    // very end.
    EXPECT_EQ(entries, (titleTicks - 1) / 90000);
    // The table ends after a 16-byte header and 4 bytes per entry; the value is the last byte's
    // offset.
    EXPECT_EQ(GetBE32(tmap, 4), 4 * entries + 0x0F);
    // An entry whose successor lies in another chapter is marked.
    int marked = 0;
    for (uint32_t s = 0; s < entries; ++s) {
        // The top bit is the chapter-change mark, so it is masked off before the sector is used.
        const uint32_t sector = GetBE32(tmap, 0x10 + 4 * s) & 0x7FFFFFFF;
        EXPECT_EQ(test::Dsi32(vob, sector, DSI::NV_PCK_LBN), sector);
        if (s + 1 < entries) {
            const uint32_t next = GetBE32(tmap, 0x10 + 4 * (s + 1)) & 0x7FFFFFFF;
            const bool change = vob[sector * 2048 + 0x407 + DSI::VOBU_C_IDN] != vob[next * 2048 + 0x407 + DSI::VOBU_C_IDN];
            EXPECT_EQ((tmap[0x10 + 4 * s] & 0x80) != 0, change) << s;
            marked += change;
        }
    }
    // Two boundaries, into cells 2 and 3, each mark exactly one entry.
    EXPECT_EQ(marked, 2);

    const uint8_t* cadt = ifo.data() + 2048 * Get(mat, VTSI_MAT::VTS_C_ADT);
    // The table has an 8-byte header and three 12-byte cell entries; 43 is its last byte's offset.
    EXPECT_EQ(GetBE32(cadt, 4), 12u * 3 + 7);
    const uint8_t* admap = ifo.data() + 2048 * Get(mat, VTSI_MAT::VTS_VOBU_ADMAP);
    // The last-byte offset is 4 + 4n - 1 for n entries, so n = (end - 3) / 4.
    const uint32_t navs = (GetBE32(admap, 0) - 3) / 4;
    // 500 VOBUs are the 500 half-second GOPs of 250 s.
    EXPECT_EQ(navs, 500u);
    for (uint32_t i = 0; i < navs; ++i) {
        const uint32_t sector = GetBE32(admap, 4 + 4 * i);
        EXPECT_EQ(test::Dsi32(vob, sector, DSI::NV_PCK_LBN), sector);
    }

    // A DVD source's chapters are read back from this IFO.
    const CSourceIfoChapters source = SourceIfoChapters(test::Vob(dir.Path(), 1, 1), false);
    ASSERT_EQ(source.chapters.size(), 3u);
    // Read-back starts fall on the first VOBU at or after each boundary, so they land slightly
    // past 120 and 240 s.
    EXPECT_NEAR(source.chapters[1].start, 120.2, 0.3);
    EXPECT_NEAR(source.chapters[2].start, 240.2, 0.3);
    EXPECT_LT(source.chapters[2].end, 0.0);
}

TEST(TitleSetIfo, ShortTitleHasAnEmptyTimeMap) {
    TempDir dir;
    // A 1 s title has no whole second strictly inside it, so the time map keeps only its 16-byte
    // header, with zero entries.
    ASSERT_TRUE(BuildSlideTitle(dir.Path(), 0, 1));
    const auto ifo = ReadFileBytes(dir / "VTS_01_0.IFO");
    const uint8_t* tmap = ifo.data() + 2048 * GetBE32(ifo.data(), VTSI_MAT::VTS_TMAPT);
    EXPECT_EQ(GetBE32(tmap, 4), 0x0Fu);
    EXPECT_EQ(GetBE16(tmap, 0x0E), 0u);
}

TEST(TitleSetIfo, VideoAndAudioAttributes) {
    struct Case {
        int fps, width, height, wide;
        CAudio* audio;
        uint8_t video0, video1, audioCount, audio0, audio1;
    };
    std::vector<uint8_t> ac3(768 * 10, 0);
    std::vector<size_t> starts;
    for (size_t i = 0; i < 10; ++i) starts.push_back(i * 768);
    // Each row gives the expected first two video attribute bytes, the audio stream count and the
    // first two audio attribute bytes; the compressed-audio rows frame an all-zero buffer at
    // 768-byte steps and declare their kind.
    Case cases[] = {
        {30, 720, 480, 1, new test::CLpcmSource(test::SyntheticPcm(0.5)), 0x4C, 0x00, 1, 0x80, 0x01},
        {25, 352, 288, 0, new test::CFramedAudioSource(ac3, starts, AudioKind::kMpeg, 2160), 0x53, 0x0C, 1, 0x40, 0x01},
        {25, 352, 576, 1, new test::CFramedAudioSource(ac3, starts, AudioKind::kAc3, 2880), 0x5C, 0x08, 1, 0x00, 0xC1},
        {30, 704, 480, 0, nullptr, 0x43, 0x04, 0, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(BuildSlideTitle(dir.Path(), 0, 1, c.fps, c.audio, c.width, c.height, c.wide));
        const auto ifo = ReadFileBytes(dir / "VTS_01_0.IFO");
        EXPECT_EQ(ifo[VTSI_MAT::VTS_VIDEO_ATTR], c.video0) << c.width;
        EXPECT_EQ(ifo[VTSI_MAT::VTS_VIDEO_ATTR + 1], c.video1) << c.width;
        EXPECT_EQ(ifo[VTSI_MAT::NR_OF_VTS_AUDIO_STREAMS], c.audioCount) << c.width;
        EXPECT_EQ(ifo[VTSI_MAT::VTS_AUDIO_ATTR], c.audio0) << c.width;
        EXPECT_EQ(ifo[VTSI_MAT::VTS_AUDIO_ATTR + 1], c.audio1) << c.width;
        // The title's program chain table sits in sector 2 here, with its first chain 0x10 bytes
        // in.
        const uint8_t* pgc = ifo.data() + 2 * 2048 + 0x10;
        // The top two bits of the playback time's frame byte carry the rate: 0x40 for 25 fps, 0xC0
        // for 30 fps.
        EXPECT_EQ(pgc[PGC::PLAYBACK_TIME + 3] & 0xC0, c.fps == 25 ? 0x40 : 0xC0);
    }
}

// Reads the title count at the start of sector 1, the title table.
uint32_t TitleCount(const std::vector<uint8_t>& vmg) { return GetBE16(vmg.data(), 2048); }

TEST(VideoManager, ListsConsecutiveTitleSets) {
    TempDir dir;
    ASSERT_TRUE(BuildSlideTitle(dir.Path(), 0, 2));
    ASSERT_TRUE(BuildSlideTitle(dir.Path(), 2, 3));  // VTS_03 after a gap
    auto vmg = ReadFileBytes(dir / "VIDEO_TS.IFO");
    ASSERT_EQ(vmg.size(), 53u * 2048);
    // With VTS_02 missing, only the run of title sets from VTS_01 is listed, so there is one
    // title.
    EXPECT_EQ(TitleCount(vmg), 1u);
    EXPECT_EQ(vmg, ReadFileBytes(dir / "VIDEO_TS.BUP"));

    ASSERT_TRUE(BuildSlideTitle(dir.Path(), 1, 4));  // fills the gap
    vmg = ReadFileBytes(dir / "VIDEO_TS.IFO");
    ASSERT_EQ(TitleCount(vmg), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vmg.data()), 12), "DVDVIDEO-VMG");
    EXPECT_EQ(GetBE16(vmg.data(), VMGI_MAT::VMG_NR_OF_TITLE_SETS), 3u);
    // Each title set's listed start sector is kFirstVtsSector plus the sizes of all the sets
    // before it.
    uint32_t start = kFirstVtsSector;
    for (int i = 0; i < 3; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", i + 1);
        const auto vts = ReadFileBytes(dir / name);
        // Title entries are 12 bytes each and follow an 8-byte table header.
        const uint8_t* e = vmg.data() + 2048 + 8 + 12 * i;
        EXPECT_EQ(e[TT_SRPT::TITLE_SET_NR], i + 1);
        EXPECT_EQ(Get(e, TT_SRPT::NR_OF_PTTS), 1u);
        EXPECT_EQ(Get(e, TT_SRPT::TITLE_SET_SECTOR), start);
        start += GetBE32(vts.data(), VTSI_MAT::VTS_LAST_SECTOR) + 1;
        // Each title set's post command names its own title number.
        EXPECT_EQ(vts[kVtsPostCommandsFileOffset + 3], i + 1);
        char bup[16];
        std::snprintf(bup, sizeof bup, "VTS_%02d_0.BUP", i + 1);
        EXPECT_EQ(vts, ReadFileBytes(dir / bup));
        // VTS_ATRT carries the title set's attributes.
        const uint32_t entry = GetBE32(vmg.data(), 3 * 2048 + 8 + 4 * size_t(i));
        EXPECT_EQ(0, std::memcmp(vmg.data() + 3 * 2048 + entry + 8, vts.data() + 0x100, 0x300));
    }

    // Rebuilding the table of contents of the folder gives the same files.
    const auto bup = ReadFileBytes(dir / "VIDEO_TS.BUP");
    // Deleting the backups checks that a rebuild writes them again, identical to the IFOs.
    std::filesystem::remove(dir / "VIDEO_TS.BUP");
    std::filesystem::remove(dir / "VTS_02_0.BUP");
    CDVDIFO fix;
    ASSERT_TRUE(fix.WriteVideoManager(dir.Path()));
    EXPECT_EQ(ReadFileBytes(dir / "VIDEO_TS.IFO"), vmg);
    EXPECT_EQ(ReadFileBytes(dir / "VIDEO_TS.BUP"), bup);
    EXPECT_EQ(ReadFileBytes(dir / "VTS_02_0.BUP"), ReadFileBytes(dir / "VTS_02_0.IFO"));
}

TEST(VideoManager, ATitleSetAfterAGapIsWrittenButNotListed) {
    TempDir dir;
    // Building title set 2 alone writes its files, but with no set 1 nothing can be listed, so no
    // VIDEO_TS.IFO appears.
    ASSERT_TRUE(BuildSlideTitle(dir.Path(), 1, 1));
    EXPECT_TRUE(std::filesystem::exists(dir / "VTS_02_0.IFO"));
    EXPECT_TRUE(std::filesystem::exists(dir / "VTS_02_0.BUP"));
    EXPECT_FALSE(std::filesystem::exists(dir / "VIDEO_TS.IFO"));
}

// A damaged title set in the middle is named and nothing is rewritten,
// unless the title sets after it are to be dropped.
TEST(VideoManager, ADamagedTitleSetIsNamedNotDropped) {
    TempDir dir;
    for (int t = 0; t < 3; ++t) ASSERT_TRUE(BuildSlideTitle(dir.Path(), t, 2));
    const auto before = ReadFileBytes(dir / "VIDEO_TS.IFO");
    test::WriteFileText(dir / "VTS_02_0.IFO", "not an IFO");
    CDVDIFO fix;
    // The damaged middle set stops the rebuild and leaves the previous VIDEO_TS.IFO unchanged.
    EXPECT_FALSE(fix.WriteVideoManager(dir.Path()));
    EXPECT_EQ(fix.Error().code, EDvdError::kDamagedTitleSet);
    EXPECT_NE(fix.Error().detail.find("VTS_02_0.IFO"), std::string::npos) << fix.Error().detail;
    EXPECT_EQ(ReadFileBytes(dir / "VIDEO_TS.IFO"), before);
    fix.SetDropDamaged(true);
    ASSERT_TRUE(fix.WriteVideoManager(dir.Path())) << fix.Error().detail;
    // Dropping the damaged set also drops every set after it, so only title 1 stays listed.
    EXPECT_EQ(TitleCount(ReadFileBytes(dir / "VIDEO_TS.IFO")), 1u);
}

// The reader gives back what the writer put in our own folder, and refuses
// each kind of damage with its reason instead of reading outside the file.
TEST(IfoReader, ReadsOurFolderAndRefusesEachDamage) {
    TempDir dir;
    // Set 1 is 2 s at 30 fps and set 2 is 3 s at 25 fps, so the reader's frame rate can be told
    // apart per set.
    for (int t = 0; t < 2; ++t) ASSERT_TRUE(BuildSlideTitle(dir.Path(), t, 2 + t, t == 0 ? 30 : 25));
    std::string error;
    ASSERT_TRUE(CheckFolderNavigation(dir.Path(), error)) << error;

    IfoVideoManager vmg;
    std::string why;
    ASSERT_TRUE(ParseVideoManager(ReadFileBytes(dir / "VIDEO_TS.IFO"), vmg, why)) << why;
    EXPECT_EQ(vmg.titleSetCount, 2);
    ASSERT_EQ(vmg.titles.size(), 2u);
    EXPECT_EQ(vmg.titles[1].titleSet, 2);

    const auto vts = ReadFileBytes(dir / "VTS_02_0.IFO");
    IfoTitleSet set;
    ASSERT_TRUE(ParseTitleSet(vts, set, why)) << why;
    EXPECT_EQ(set.frameRate, 25.0);
    ASSERT_EQ(set.programChains.size(), 1u);
    const IfoProgramChain& pgc = set.programChains[0];
    ASSERT_FALSE(pgc.cells.empty());
    EXPECT_EQ(pgc.cells[0].firstSector, 0u);
    EXPECT_NEAR(pgc.seconds, 3.0, 0.5);
    EXPECT_EQ(pgc.postCommandsFileOffset, kVtsPostCommandsFileOffset);
    // The reader's last sector counts the VOB plus both the IFO and the BUP.
    EXPECT_EQ(set.lastSector + 1, std::filesystem::file_size(dir / "VTS_02_1.VOB") / 2048 + 2 * vts.size() / 2048);

    // (file offset, new big-endian 32-bit value, what the refusal says)
    struct Damage {
        size_t at;
        uint32_t value;
        const char* why;
    };
    const size_t pgcit = size_t(GetBE32(vts.data(), VTSI_MAT::VTS_PGCIT)) * 2048;
    // The first chain's offset sits 12 bytes into its table.
    const size_t pgc0 = pgcit + GetBE32(vts.data(), pgcit + 12);
    // Each damage writes a big-endian 32-bit value at one offset; the cell-table row starts 2
    // bytes early, so the 16-bit cell offset becomes 0xFFF0.
    for (const Damage& d : {Damage{0, 0x44564458, "not a DVD-Video title set"},
                            Damage{VTSI_MAT::VTS_PTT_SRPT, 0x00FFFFFF, "chapter table lies outside"},
                            Damage{VTSI_MAT::VTS_PGCIT, 0, "program chain table lies outside"},
                            Damage{pgcit + 12, 0x7FFFFFF0, "program chain lies outside"},
                            Damage{pgc0 + PGC::CELL_PLAYBACK_OFFSET - 2, 0x0000FFF0, "cell table lies outside"},
                            Damage{VTSI_MAT::VTS_VOBU_ADMAP, 0x00100000, "VOBU address map lies outside"}}) {
        auto bad = vts;
        PutBE32(bad.data(), d.at, d.value);
        EXPECT_FALSE(ParseTitleSet(bad, set, why)) << d.why;
        EXPECT_NE(why.find(d.why), std::string::npos) << why;
    }
    auto bad = ReadFileBytes(dir / "VIDEO_TS.IFO");
    // This changes title 2's entry, 8 + 12 bytes in, to name title set 7 while only 2 exist.
    bad[size_t(GetBE32(bad.data(), VMGI_MAT::TT_SRPT)) * 2048 + 8 + 12 + TT_SRPT::TITLE_SET_NR] = 7;
    EXPECT_FALSE(ParseVideoManager(bad, vmg, why));
    EXPECT_NE(why.find("title 2 names title set 7 of 2"), std::string::npos) << why;

    // Cutting the IFO to two sectors leaves its chain table past the end of the file, and the
    // folder check names the file and the reason.
    test::WriteFileBytes(dir / "VTS_02_0.IFO", std::vector<uint8_t>(vts.begin(), vts.begin() + 4096));
    EXPECT_FALSE(CheckFolderNavigation(dir.Path(), error));
    EXPECT_NE(error.find("VTS_02_0.IFO: its program chain table lies outside the file"), std::string::npos) << error;
}

TEST(VideoManager, AFolderWithoutTitleSetsIsRefused) {
    TempDir dir;
    CDVDIFO fix;
    // A folder with no title sets is refused, the detail names the folder, and no VIDEO_TS.IFO is
    // written.
    EXPECT_FALSE(fix.WriteVideoManager(dir.Path()));
    EXPECT_NE(fix.Error().detail.find(dir.Path()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "VIDEO_TS.IFO"));
}

}  // namespace
}  // namespace lumivale
