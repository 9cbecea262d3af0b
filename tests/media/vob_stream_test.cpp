// A title set's VOB parts read as one stream from the first cell.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/byte_io.h"
#include "media/title_set.h"
#include "media/vob_stream.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::TempDir;

uint8_t PatternByte(int64_t offset) { return static_cast<uint8_t>(offset * 7 + offset / 251); }

// Writes VTS_01_1.VOB.. with the given sizes; byte values follow the offset
// in the concatenated title set.
void MakeParts(const TempDir& dir, const std::vector<int>& sizes) {
    int64_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::vector<uint8_t> bytes(sizes[i]);
        for (auto& b : bytes) b = PatternByte(offset++);
        test::WriteFileBytes(dir / ("VTS_01_" + std::to_string(i + 1) + ".VOB"), bytes);
    }
}

struct CellSectors {
    uint32_t first = 0;
    uint32_t last = 0;
};

// A VTS IFO holding what the reader checks and uses: the chapter table at
// sector 2, whose title t plays program chain titleChains[t], and the
// program-chain table at sector 1 with one chain per entry of `chains`
// (playback time h:m:s and 12 frames at 25 per second, one program, the
// cells given).
void MakeIfo(const TempDir& dir, uint8_t h, uint8_t m, uint8_t s, const std::vector<std::vector<CellSectors>>& chains,
             const std::vector<int>& titleChains) {
    std::vector<uint8_t> ifo(6144, 0);
    std::memcpy(ifo.data(), "DVDVIDEO-VTS", 12);
    PutBE32(ifo.data(), 0xC8, 2);                 // VTS_PTT_SRPT sector
    PutBE32(ifo.data(), 0xCC, 1);                 // VTS_PGCIT sector
    uint8_t* ptt = ifo.data() + 4096;
    const uint32_t titles = static_cast<uint32_t>(titleChains.size());
    PutBE16(ptt, 0, titles);
    PutBE32(ptt, 4, 8 + 8 * titles - 1);           // last byte
    for (uint32_t t = 0; t < titles; ++t) {
        PutBE32(ptt, 8 + 4 * t, 8 + 4 * titles + 4 * t);  // its one chapter entry
        PutBE16(ptt, 8 + 4 * titles + 4 * t, static_cast<uint32_t>(titleChains[t]));
        PutBE16(ptt, 8 + 4 * titles + 4 * t + 2, 1);
    }
    uint8_t* pgcit = ifo.data() + 2048;
    PutBE16(pgcit, 0, static_cast<uint32_t>(chains.size()));
    uint32_t at = 8 + 8 * static_cast<uint32_t>(chains.size());
    for (size_t c = 0; c < chains.size(); ++c) {
        PutBE32(pgcit, 8 + 8 * c + 4, at);         // its start within the table
        uint8_t* pgc = pgcit + at;
        const auto& cells = chains[c];
        pgc[2] = 1;                                // programs
        pgc[3] = static_cast<uint8_t>(cells.size());
        pgc[4] = h;
        pgc[5] = m;
        pgc[6] = s;
        pgc[7] = 0x40 | 0x12;                      // 12 frames at 25 per second
        const uint32_t cellTable = 0xEC;
        const uint32_t programMap = cellTable + 24 * static_cast<uint32_t>(cells.size());
        PutBE16(pgc, 0xE6, programMap);            // program map: cell 1
        pgc[programMap] = 1;
        PutBE16(pgc, 0xE8, cellTable);             // cell playback table
        for (size_t k = 0; k < cells.size(); ++k) {
            uint8_t* cell = pgc + cellTable + 24 * k;
            PutBE32(cell, 8, cells[k].first);      // first VOBU start sector
            PutBE32(cell, 16, cells[k].first);     // last VOBU start sector
            PutBE32(cell, 20, cells[k].last);      // last sector
        }
        at += programMap + 4;
    }
    PutBE32(pgcit, 4, at - 1);
    test::WriteFileBytes(dir / "VTS_01_0.IFO", ifo);
}

void MakeIfo(const TempDir& dir, uint8_t h, uint8_t m, uint8_t s, uint32_t firstCellSector, uint32_t lastSector) {
    MakeIfo(dir, h, m, s, {{{firstCellSector, lastSector}}}, {1});
}

std::vector<uint8_t> ReadAt(CVobStream& s, int64_t pos, int n) {
    std::vector<uint8_t> buf(n);
    int count = -1;
    EXPECT_EQ(s.SetPointer(pos), 0);
    EXPECT_EQ(s.Read(buf.data(), n, 0, &count), 0);
    buf.resize(count);
    return buf;
}

void ExpectPattern(const std::vector<uint8_t>& got, int64_t absolute) {
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], PatternByte(absolute + i)) << "byte " << i;
}

TEST(VobStream, ReadAcrossPartsAndAtTheEnd) {
    TempDir dir;
    MakeParts(dir, {100000, 5000, 3000});
    CTitleSet ts;
    ASSERT_TRUE(OpenTitleSet(dir / "VTS_01_1.VOB", ts));
    ASSERT_EQ(ts.parts.size(), 3u);
    EXPECT_EQ(ts.totalSize, 108000);
    EXPECT_EQ(ts.durationSeconds, -1);  // no IFO
    CVobStream s(ts);
    EXPECT_EQ(s.Size(), 108000);

    // 100 bytes before the end of part 1: 100 from it and 1948 from part 2.
    auto got = ReadAt(s, 100000 - 100, 2048);
    ASSERT_EQ(got.size(), 2048u);
    ExpectPattern(got, 100000 - 100);
    EXPECT_EQ(s.Position(), 100000 - 100 + 2048);

    // One read through parts 2 and 3 to the end returns only what is there.
    got = ReadAt(s, 99000, 20000);
    ASSERT_EQ(got.size(), 9000u);
    ExpectPattern(got, 99000);

    // The length itself is a valid position where reads return nothing.
    EXPECT_EQ(ReadAt(s, 108000, 10).size(), 0u);
    EXPECT_EQ(s.SetPointer(108001), 1);
    EXPECT_EQ(s.SetPointer(-1), 1);
    EXPECT_EQ(s.Position(), 108000);  // a refused move leaves the position
}

TEST(VobStream, StartsAtTheFirstCellFromTheIfo) {
    TempDir dir;
    MakeParts(dir, {70000, 9000});
    // 1:02:03, one cell from sector 2 to beyond the end of the parts.
    MakeIfo(dir, 0x01, 0x02, 0x03, 2, 40);
    CTitleSet ts;
    ASSERT_TRUE(OpenTitleSet(dir / "VTS_01_0.IFO", ts));
    EXPECT_DOUBLE_EQ(ts.durationSeconds, 3723.48);
    EXPECT_EQ(ts.startOffset, 4096);
    EXPECT_EQ(ts.totalSize, 79000 - 4096);
    // The first block is the title's, not the file's, first 64 KiB.
    EXPECT_EQ(ts.firstBlock[0], PatternByte(4096));

    CVobStream s(ts);
    EXPECT_EQ(s.Size(), 79000 - 4096);
    ExpectPattern(ReadAt(s, 0, 300), 4096);
    // Reads inside and beyond the first block agree with the files.
    ExpectPattern(ReadAt(s, 65000, 2000), 4096 + 65000);
    EXPECT_EQ(s.SetPointer(79000 - 4096), 0);
    EXPECT_EQ(s.SetPointer(79000 - 4096 + 1), 1);

    // The reader can be told to start at the beginning instead.
    CTitleSet whole;
    ASSERT_TRUE(OpenTitleSet(dir / "VTS_01_1.VOB", whole, true));
    EXPECT_EQ(whole.startOffset, 0);
    EXPECT_EQ(whole.totalSize, 79000);
}

TEST(VobStream, ImplausibleCellStartAndMissingPartsAreContained) {
    TempDir dir;
    MakeParts(dir, {8192, 4096, 4096});
    MakeIfo(dir, 0, 0, 0x30, 3000000, 3000010);  // beyond any title set
    std::remove((dir / "VTS_01_2.VOB").c_str());
    CTitleSet ts;
    ASSERT_TRUE(OpenTitleSet(dir / "VTS_01_1.VOB", ts));
    EXPECT_EQ(ts.startOffset, 0);
    EXPECT_DOUBLE_EQ(ts.durationSeconds, 30.48);
    // Part 3 does not follow part 1: the title ends with part 1.
    ASSERT_EQ(ts.parts.size(), 1u);
    CVobStream s(ts);
    EXPECT_EQ(ReadAt(s, 8000, 1000).size(), 192u);

    // A part deleted after opening ends the stream where it was.
    MakeParts(dir, {8192, 4096});
    CTitleSet two;
    ASSERT_TRUE(OpenTitleSet(dir / "VTS_01_1.VOB", two));
    CVobStream s2(two);
    std::remove((dir / "VTS_01_2.VOB").c_str());
    EXPECT_EQ(ReadAt(s2, 8000, 1000).size(), 192u);

    CTitleSet none;
    EXPECT_FALSE(OpenTitleSet(dir / "VTS_07_1.VOB", none));
}

TEST(VobStream, EachTitlePlaysItsOwnCellsInOrder) {
    TempDir dir;
    MakeParts(dir, {20 * 2048, 20 * 2048});
    // Chain 1: sectors 30-34 then 2-3 (out of the files' order); chain 2:
    // 10-11 and 12-13 (neighbours, one span), 39 (the last sector, cut short
    // by the end of the parts) and 5000 (beyond them, left out). Title 1
    // plays chain 2, title 2 chain 1.
    MakeIfo(dir, 0, 0, 0x07, {{{30, 34}, {2, 3}}, {{10, 11}, {12, 13}, {39, 45}, {5000, 5001}}}, {2, 1});

    CTitleSet first;
    ASSERT_TRUE(OpenTitleSet(dir / "VTS_01_0.IFO", first));
    ASSERT_EQ(first.spans.size(), 2u);
    EXPECT_EQ(first.totalSize, 5 * 2048);
    EXPECT_EQ(first.startOffset, 10 * 2048);
    EXPECT_EQ(first.firstBlock[0], PatternByte(10 * 2048));
    CVobStream a(first);
    ExpectPattern(ReadAt(a, 0, 4 * 2048), 10 * 2048);
    ExpectPattern(ReadAt(a, 4 * 2048, 2048), 39 * 2048);
    EXPECT_EQ(ReadAt(a, 4 * 2048 + 100, 5000).size(), 2048u - 100);

    CTitleSet second;
    ASSERT_TRUE(OpenTitleSet(dir / "VTS_01_0.IFO", second, false, 2));
    EXPECT_DOUBLE_EQ(second.durationSeconds, 7.48);
    EXPECT_EQ(second.totalSize, 7 * 2048);
    CVobStream b(second);
    // A read across the cells' seam, and one in the second cell only.
    const auto seam = ReadAt(b, 5 * 2048 - 10, 30);
    ASSERT_EQ(seam.size(), 30u);
    ExpectPattern({seam.begin(), seam.begin() + 10}, 35 * 2048 - 10);
    ExpectPattern({seam.begin() + 10, seam.end()}, 2 * 2048);
    ExpectPattern(ReadAt(b, 6 * 2048, 2048), 3 * 2048);
    EXPECT_EQ(ReadAt(b, 7 * 2048, 1).size(), 0u);

    CTitleSet missing;
    EXPECT_FALSE(OpenTitleSet(dir / "VTS_01_0.IFO", missing, false, 3));
}

TEST(VobStream, ScanFindsTheStreamsOfTheFirstPacks) {
    std::vector<uint8_t> pack(2048, 0xFF);
    const uint8_t header[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    std::memcpy(pack.data(), header, 14);
    size_t at = 14;
    auto pes = [&](uint8_t id, std::vector<uint8_t> payload) {
        uint8_t h[9] = {0, 0, 1, id, 0, 0, 0x81, 0x00, 0x00};
        PutBE16(h, 4, static_cast<uint32_t>(3 + payload.size()));
        std::memcpy(pack.data() + at, h, 9);
        std::memcpy(pack.data() + at + 9, payload.data(), payload.size());
        at += 9 + payload.size();
    };
    pes(0xE0, {0, 0, 1, 0xB3});
    pes(0xBD, {0x80, 1, 0, 1, 0x0B, 0x77});  // AC-3 sub-stream
    pes(0xBD, {0x20, 0, 0});                 // subpicture: not audio
    pes(0xC0, {0xFF, 0xFD});
    CTitleSet ts;
    ScanProgramStreams(pack.data(), at, ts);
    EXPECT_TRUE(ts.hasVideo);
    EXPECT_EQ(ts.audioStreams, (std::vector<int>{0x80, 0xC0}));
}

}  // namespace
}  // namespace lumivale
