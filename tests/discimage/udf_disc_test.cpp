// The folder image read back sector by sector: descriptor tags, the sector
// map, both directory trees, labels and the file data.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "discimage/udf_disc.h"
#include "tests/common/test_util.h"
#include "tests/discimage/dvd_folder_fixture.h"

namespace lumivale {
namespace {

using test::FileList;
using test::TempDir;
constexpr uint32_t kSector = 2048;

// CRC-16/XMODEM written bit by bit, independent of the table the builder uses.
uint16_t ReferenceCrc(const uint8_t* p, size_t n) {
    // Starts from 0, and each byte is XORed into the high byte of the CRC.
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(p[i] << 8);
        // MSB-first shift with polynomial 0x1021.
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// A descriptor tag with its identifier, version, location, checksum and CRC.
void ExpectTag(const uint8_t* d, uint32_t id, uint32_t location, const std::string& where) {
    // ExpectTag checks the 16-byte descriptor tag: identifier at 0, version 2 at 2, and location
    // at 12.
    SCOPED_TRACE(where);
    EXPECT_EQ(GetLE16(d, 0), id);
    EXPECT_EQ(GetLE16(d, 2), 2u);
    EXPECT_EQ(GetLE32(d, 12), location);
    uint8_t sum = 0;
    // The checksum is the sum, modulo 256, of the 16 tag bytes without byte 4 itself.
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = uint8_t(sum + d[i]);
    EXPECT_EQ(d[4], sum) << "checksum";
    const uint32_t crcLength = GetLE16(d, 10);
    EXPECT_GT(crcLength, 0u);
    // The CRC covers the crcLength bytes (taken from offset 10) that follow the tag.
    EXPECT_EQ(GetLE16(d, 8), ReferenceCrc(d + 16, crcLength)) << "CRC";
}

std::vector<uint8_t> Read(UDF_Disc& disc, uint32_t lba, uint32_t count) {
    // Prefilled with 0xEE so any byte the disc fails to write is visible.
    std::vector<uint8_t> out(size_t(count) * kSector, 0xEE);
    EXPECT_TRUE(disc.ReadSectors(lba, count, out.data())) << "sectors " << lba << "+" << count;
    return out;
}

std::string DString(const uint8_t* p, size_t size) {
    // The last byte of a d-string field holds the number of bytes used, including the leading
    // compression byte. For example, "HOLIDAY" gives 8. A value of 0 means the field is empty.
    const size_t used = p[size - 1];
    if (used == 0) return {};
    // Compression ID 8 means 8-bit characters.
    EXPECT_EQ(p[0], 8);
    // Every byte between the text and the length byte must be zero.
    for (size_t i = used; i < size - 1; ++i) EXPECT_EQ(p[i], 0) << "byte " << i << " after the text";
    return std::string(reinterpret_cast<const char*>(p + 1), used - 1);
}

// Name, extent and byte length of one ISO 9660 directory record.
struct IsoRecord {
    std::string name;
    uint32_t extent, length;
};

// The records of an ISO 9660 directory, checking that none crosses a sector.
std::vector<IsoRecord> IsoDirectory(const std::vector<uint8_t>& area) {
    std::vector<IsoRecord> records;
    for (size_t pos = 0; pos < area.size();) {
        const uint8_t len = area[pos];
        // A zero length byte pads out the rest of the sector, so the walk skips to the next
        // boundary. For example, pos 2000 moves to 2048.
        if (len == 0) {
            pos = (pos / kSector + 1) * kSector;
            continue;
        }
        EXPECT_EQ(pos / kSector, (pos + len - 1) / kSector) << "record at " << pos << " crosses a sector";
        // Extent (at 2/6) and length (at 10/14) are stored both little- and big-endian, and the
        // two copies must agree.
        EXPECT_EQ(GetLE32(area.data(), pos + 2), GetBE32(area.data(), pos + 6));
        EXPECT_EQ(GetLE32(area.data(), pos + 10), GetBE32(area.data(), pos + 14));
        // The name length is at byte 32 and the name starts at byte 33.
        records.push_back({std::string(reinterpret_cast<const char*>(&area[pos + 33]), area[pos + 32]),
                           GetLE32(area.data(), pos + 2), GetLE32(area.data(), pos + 10)});
        pos += len;
    }
    return records;
}

struct FileId {
    std::string name;
    uint32_t icbBlock, uniqueId;
    uint8_t characteristics;
};

// Walks a UDF directory's identifiers, checking every tag on the way; the
// tag location is the block that holds the identifier's first byte.
std::vector<FileId> UdfDirectory(const std::vector<uint8_t>& area, size_t length, uint32_t firstBlock) {
    std::vector<FileId> ids;
    for (size_t pos = 0; pos < length;) {
        const uint8_t* d = area.data() + pos;
        // The expected tag location is the block that holds the identifier's first byte:
        // firstBlock plus pos / 2048.
        ExpectTag(d, 257, firstBlock + uint32_t(pos / kSector), "identifier at " + std::to_string(pos));
        const size_t nameLength = d[19];
        const size_t size = (38 + GetLE16(d, 36) + nameLength + 3) & ~size_t(3);
        // The CRC covers the whole identifier except its 16-byte tag.
        EXPECT_EQ(GetLE16(d, 10), size - 16);
        // The ICB block number is at offset 24, the unique ID at 32, and the file characteristics
        // at 18.
        ids.push_back({nameLength ? std::string(reinterpret_cast<const char*>(d + 39), nameLength - 1) : "",
                       GetLE32(d, 24), GetLE32(d, 32), d[18]});
        if (nameLength) {
            EXPECT_EQ(d[38], 8);
        }
        pos += size;
    }
    return ids;
}

// Assembles a 64-bit little-endian value from two 32-bit halves.
uint64_t GetLE64Test(const uint8_t* p) { return uint64_t(GetLE32(p, 0)) | uint64_t(GetLE32(p, 4)) << 32; }

// Rounds up to whole sectors: 3000 bytes gives 2, 1 byte gives 1, and 0 bytes gives 0.
uint32_t Sectors(uint64_t bytes) { return uint32_t((bytes + kSector - 1) / kSector); }

// VIDEO_TS.VOB is empty (left out), VTS_03 has no VTS_02 before it (not
// probed), sizes are not whole sectors.
const FileList kSmall = {
    {"VIDEO_TS.IFO", 3000}, {"VIDEO_TS.VOB", 0},    {"VIDEO_TS.BUP", 3000},
    {"VTS_01_0.IFO", 2048}, {"VTS_01_1.VOB", 5000}, {"VTS_01_5.VOB", 1},
    {"VTS_01_0.BUP", 2048}, {"VTS_03_0.IFO", 2048}, {"VTS_03_1.VOB", 4096},
};
// The files of kSmall that go on the disc, in disc order.
const std::vector<std::pair<std::string, uint64_t>> kSmallPlaced = {
    {"VIDEO_TS.IFO", 3000}, {"VIDEO_TS.BUP", 3000}, {"VTS_01_0.IFO", 2048},
    {"VTS_01_1.VOB", 5000}, {"VTS_01_5.VOB", 1},    {"VTS_01_0.BUP", 2048},
};

TEST(UdfDisc, SmallFolderImageHasTheSectorMapAndValidDescriptors) {
    TempDir tmp;
    test::MakeDvdFolder(tmp / "VIDEO_TS", kSmall);
    UDF_Disc disc;
    ASSERT_TRUE(disc.BuildFromFolder(tmp.Path(), "HOLIDAY")) << disc.LastError();

    // F is 6. The data takes 2+2+1+3+1+1 = 10 sectors, so E = 296 + 6 + 10 = 312, and the image is
    // E + 512 = 824 sectors.
    const int F = int(kSmallPlaced.size());
    uint32_t data = 0;
    for (const auto& f : kSmallPlaced) data += Sectors(f.second);
    const int32_t E = 296 + F + int32_t(data);
    ASSERT_EQ(disc.DataEnd(), E);
    ASSERT_EQ(disc.SectorCount(), uint32_t(E + 512));

    const auto head = Read(disc, 0, 296);
    auto at = [&](uint32_t s) { return head.data() + size_t(s) * kSector; };
    // These sectors of the fixed head must be all zeros.
    for (uint32_t s : {0u, 15u, 21u, 31u, 38u, 47u, 54u, 63u, 66u, 69u, 72u, 79u, 112u, 255u})
        EXPECT_EQ(std::vector<uint8_t>(at(s), at(s) + kSector), std::vector<uint8_t>(kSector, 0)) << s;

    struct Expected {
        uint32_t sector, tag, location;
    };
    // Expected tags: 1 primary, 4 implementation use, 5 partition, 6 logical volume, 7 unallocated
    // space, and 8 terminating descriptor, in both sequences (32 and 48). Then 9 for integrity at
    // 64, 2 for the anchor at 256, 256 for the file set, and 261 for file entries. From sector 257
    // on, the location is counted from the partition start, so sector 257 has location 0.
    const Expected tags[] = {
        {32, 1, 32},  {33, 4, 33},   {34, 5, 34},  {35, 6, 35},   {36, 7, 36},   {37, 8, 37},
        {48, 1, 48},  {49, 4, 49},   {50, 5, 50},  {51, 6, 51},   {52, 7, 52},   {53, 8, 53},
        {64, 9, 64},  {65, 8, 65},   {256, 2, 256}, {257, 256, 0}, {258, 8, 1},   {259, 261, 2},
        {261, 261, 4}, {263, 261, 6},
    };
    for (const Expected& e : tags) ExpectTag(at(e.sector), e.tag, e.location, "sector " + std::to_string(e.sector));
    for (uint32_t s : {34u, 50u}) {
        // The partition starts at sector 257, and its length field equals E.
        EXPECT_EQ(GetLE32(at(s), 188), 257u);
        EXPECT_EQ(GetLE32(at(s), 192), uint32_t(E));
    }
    // Integrity: the partition size is E, and the number of files is F.
    EXPECT_EQ(GetLE32(at(64), 84), uint32_t(E)) << "integrity size table";
    EXPECT_EQ(GetLE32(at(64), 88 + 32), uint32_t(F)) << "number of files";
    // The anchor points at the main sequence at sector 32 and the reserve at 48, each 32768 bytes
    // (16 sectors).
    EXPECT_EQ(GetLE32(at(256), 16), 32768u);
    EXPECT_EQ(GetLE32(at(256), 20), 32u);
    EXPECT_EQ(GetLE32(at(256), 28), 48u);
    // Implementation identifier of the primary volume descriptor, after its flags byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at(32) + 388 + 1), 13), "*Lumivale 1.0");
    // Sectors 16..20 carry the ISO 9660 primary and terminator descriptors, then BEA01, NSR02 and
    // TEA01.
    for (uint32_t s = 16; s <= 20; ++s) {
        static const char* ids[] = {"CD001", "CD001", "BEA01", "NSR02", "TEA01"};
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(at(s) + 1), 5), ids[s - 16]);
    }

    // Volume set identifier: six random digits, then the fixed rest.
    const std::string vsid = DString(at(32) + 72, 128);
    ASSERT_EQ(vsid.size(), 16u);
    EXPECT_EQ(vsid.substr(6), "1B000000A0");
    EXPECT_EQ(vsid.substr(0, 6).find_first_not_of("0123456789"), std::string::npos);

    // UDF directories: root -> AUDIO_TS, VIDEO_TS -> the placed files.
    const auto rootIds = UdfDirectory(std::vector<uint8_t>(at(260), at(261)), 136, 3);
    ASSERT_EQ(rootIds.size(), 3u);
    EXPECT_EQ(rootIds[1].name, "AUDIO_TS");
    EXPECT_EQ(rootIds[1].icbBlock, 4u);
    EXPECT_EQ(rootIds[2].name, "VIDEO_TS");
    EXPECT_EQ(rootIds[2].icbBlock, 6u);
    // The VIDEO_TS file entry (sector 263, block 6) records a length of 40 + 52 × 6 = 352 bytes.
    EXPECT_EQ(GetLE64Test(at(263) + 56), uint64_t(40 + 52 * F));
    const auto ids = UdfDirectory(std::vector<uint8_t>(at(264), at(296)), 40 + 52 * size_t(F), 7);
    ASSERT_EQ(ids.size(), size_t(F + 1));
    // The parent entry has the directory and parent bits set, and its ICB is the root's file entry
    // in block 2.
    EXPECT_EQ(ids[0].characteristics, 0x0A);
    EXPECT_EQ(ids[0].icbBlock, 2u);

    // ISO 9660 VIDEO_TS directory.
    const auto iso = IsoDirectory(std::vector<uint8_t>(at(82), at(112)));
    ASSERT_EQ(iso.size(), size_t(F + 2));
    EXPECT_EQ(iso[0].extent, 82u);
    EXPECT_EQ(iso[0].length, 61440u);
    EXPECT_EQ(iso[1].extent, 80u);

    // Each file: UDF identifier -> File Entry -> extent, and the ISO record,
    // all pointing at the file's bytes.
    uint32_t next = uint32_t(296 + F);
    for (int k = 0; k < F; ++k) {
        const auto& [name, bytes] = kSmallPlaced[size_t(k)];
        SCOPED_TRACE(name);
        EXPECT_EQ(ids[size_t(k) + 1].name, name);
        // The file entry of file k sits at sector 296 + k, which is block 39 + k counted from 257.
        EXPECT_EQ(ids[size_t(k) + 1].icbBlock, 39u + uint32_t(k));
        EXPECT_EQ(iso[size_t(k) + 2].name, name + ";1");
        EXPECT_EQ(iso[size_t(k) + 2].extent, next);
        EXPECT_EQ(iso[size_t(k) + 2].length, bytes);

        const auto fe = Read(disc, 296 + uint32_t(k), 1);
        ExpectTag(fe.data(), 261, 39 + uint32_t(k), "file entry");
        EXPECT_EQ(fe[27], 5) << "regular file";
        EXPECT_EQ(GetLE64Test(fe.data() + 56), bytes) << "information length";
        EXPECT_EQ(GetLE64Test(fe.data() + 64), Sectors(bytes)) << "logical blocks";
        // One 8-byte allocation descriptor: the byte length at 176, and at 180 the extent start
        // counted from sector 257.
        EXPECT_EQ(GetLE32(fe.data(), 172), 8u);
        EXPECT_EQ(GetLE32(fe.data(), 176), bytes) << "extent length";
        EXPECT_EQ(GetLE32(fe.data(), 180) + 257, next) << "extent position";

        const auto content = Read(disc, next, Sectors(bytes));
        for (size_t i = 0; i < content.size(); ++i) {
            // Bytes after the file's end, within its last sector, must read as zeros.
            const uint8_t want = i < bytes ? test::FixtureByte(name, i) : 0;
            if (content[i] != want) {
                ADD_FAILURE() << "byte " << i << " of " << name;
                break;
            }
        }
        next += Sectors(bytes);
    }
    EXPECT_EQ(next, uint32_t(E));

    // The tail: zeros up to E+480, then anchors whose location is their sector.
    uint8_t sector[kSector];
    // ReadSector returns 0 at these places, even though ReadSectors still serves E..E+511.
    for (int32_t s : {E, E + 480}) EXPECT_EQ(disc.ReadSector(sector, s), 0) << s;
    for (int32_t s : {-1, E + 512}) EXPECT_EQ(disc.ReadSector(sector, s), 0) << s;
    // Sectors E through E+480 (481 sectors) are zero-filled.
    EXPECT_EQ(Read(disc, uint32_t(E), 481), std::vector<uint8_t>(481 * kSector, 0));
    // The last 31 sectors, E+481..E+511, are anchors, each naming its own sector and the main
    // sequence at 32.
    const auto tail = Read(disc, uint32_t(E + 481), 31);
    for (int i = 0; i < 31; ++i) {
        ExpectTag(tail.data() + size_t(i) * kSector, 2, uint32_t(E + 481 + i), "closing anchor");
        EXPECT_EQ(GetLE32(tail.data() + size_t(i) * kSector, 20), 32u);
    }
    std::vector<uint8_t> beyond(2 * kSector);
    // A read starting at the last sector and asking for 2 runs past the end and fails.
    EXPECT_FALSE(disc.ReadSectors(uint32_t(E + 511), 2, beyond.data()));
}

// Every identifier of a full folder (99 title sets, 1191 files) has a valid
// tag: the 79th starts exactly at offset 4096 (tag location 9), entries that
// straddle a block carry the block of their first byte; the ISO directory
// fits its 30 sectors with no record crossing a sector.
TEST(UdfDisc, FullFolderFillsBothDirectoryAreas) {
    TempDir tmp;
    // 3 + 99 × 12 = 1191 files, each 1 byte and so one sector.
    const FileList files = test::FullFolder(99, 1);
    test::MakeDvdFolder(tmp / "VIDEO_TS", files);
    UDF_Disc disc;
    ASSERT_TRUE(disc.BuildFromFolder(tmp / "VIDEO_TS", "FULL")) << disc.LastError();
    const int F = int(files.size());
    ASSERT_EQ(F, 1191);
    // One file entry plus one data sector per file: 296 + 2F.
    ASSERT_EQ(disc.DataEnd(), 296 + 2 * F);

    const auto area = Read(disc, 264, 32);
    // 40 + 52 × 1191 = 61972 bytes, inside the 32-sector area of 65536 bytes.
    const auto ids = UdfDirectory(area, 40 + 52 * size_t(F), 7);
    ASSERT_EQ(ids.size(), size_t(F + 1));
    for (int k = 0; k < F; ++k) {
        EXPECT_EQ(ids[size_t(k) + 1].name, files[size_t(k)].first);
        EXPECT_EQ(ids[size_t(k) + 1].uniqueId, 296u + uint32_t(k));
    }
    // The identifier at index 78 starts at 40 + 52 × 78 = 4096, which is block 7 + 2 = 9.
    EXPECT_EQ(GetLE32(area.data(), 4096 + 12), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + 4096 + 39), 12), files[78].first);

    const auto fe = Read(disc, 263, 1);
    ExpectTag(fe.data(), 261, 6, "VIDEO_TS file entry");
    EXPECT_EQ(GetLE64Test(fe.data() + 56), uint64_t(40 + 52 * F));
    // (61972 + 2047) / 2048 = 31 blocks.
    EXPECT_EQ(GetLE64Test(fe.data() + 64), uint64_t((40 + 52 * F + 2047) / 2048));

    const auto iso = IsoDirectory(Read(disc, 82, 30));
    ASSERT_EQ(iso.size(), size_t(F + 2));
    EXPECT_EQ(iso.back().name, "VTS_99_0.BUP;1");
    // The last file's data sector is 296 + F + F − 1 = 2677.
    EXPECT_EQ(iso.back().extent, uint32_t(296 + F + F - 1));
}

// d-string label fields: 32-byte fields hold at most 29 characters, the
// Logical Volume Descriptor's 63; an empty label leaves them zero; UTF-8
// becomes 8-bit text.
TEST(UdfDisc, LabelFieldsAreCutAndSealed) {
    TempDir tmp;
    test::MakeDvdFolder(tmp.Path(), {{"VIDEO_TS.IFO", 2048}});
    // 40 characters: too long for a 32-byte field, but short enough for the logical volume
    // descriptor's field.
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    const std::string seventy(70, 'L');
    struct Case {
        std::string label, shortField, lvdField;
    };
    // The UTF-8 for "Été" is expected to become the 8-bit bytes C9 74 E9.
    const Case cases[] = {
        {"HOLIDAY", "HOLIDAY", "HOLIDAY"},
        {forty, forty.substr(0, 29), forty},
        {seventy, seventy.substr(0, 29), seventy.substr(0, 63)},
        {"", "", ""},
        {"\xC3\x89t\xC3\xA9", "\xC9t\xE9", "\xC9t\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UDF_Disc disc;
        ASSERT_TRUE(disc.BuildFromFolder(tmp.Path(), c.label));
        const auto s = Read(disc, 0, 296);
        auto at = [&](uint32_t sector) { return s.data() + size_t(sector) * kSector; };
        // Both the main (32) and reserve (48) sequences carry the label.
        for (uint32_t base : {32u, 48u}) {
            EXPECT_EQ(DString(at(base) + 24, 32), c.shortField) << "volume identifier";
            EXPECT_EQ(DString(at(base + 1) + 116, 128), c.shortField) << "LV info identifier";
            EXPECT_EQ(DString(at(base + 3) + 84, 128), c.lvdField) << "logical volume identifier";
            // At base+d: d 0 is tag 1, and d 1..3 are tags 4, 5 and 6.
            for (uint32_t d = 0; d < 4; ++d) ExpectTag(at(base + d), d == 0 ? 1 : d + 3, base + d, "labelled VD");
        }
        // The file set descriptor repeats the label in its logical volume field (112) and its file
        // set field (304).
        EXPECT_EQ(DString(at(257) + 112, 128), c.shortField);
        EXPECT_EQ(DString(at(257) + 304, 32), c.shortField);
        ExpectTag(at(257), 256, 0, "file set descriptor");
    }
}

// A rebuild describes only the new folder; the VIDEO_TS folder and its
// parent give the same image (but for the random volume set identifier).
TEST(UdfDisc, RebuildDescribesOnlyTheNewFolder) {
    TempDir tmp;
    test::MakeDvdFolder(tmp / "big/VIDEO_TS", test::FullFolder(7, 100));
    test::MakeDvdFolder(tmp / "small/VIDEO_TS", kSmall);
    UDF_Disc disc;
    // The same object is built first from a larger folder, then rebuilt from the small VIDEO_TS
    // folder itself.
    ASSERT_TRUE(disc.BuildFromFolder(tmp / "big", "A"));
    ASSERT_TRUE(disc.BuildFromFolder(tmp / "small/VIDEO_TS", "A"));
    const auto first = Read(disc, 0, disc.SectorCount());
    UDF_Disc fresh;
    // A fresh object is built from the parent of that folder; the sector counts must match.
    ASSERT_TRUE(fresh.BuildFromFolder(tmp / "small", "A"));
    ASSERT_EQ(fresh.SectorCount(), disc.SectorCount());
    const auto second = Read(fresh, 0, fresh.SectorCount());
    for (uint32_t s = 0; s < disc.SectorCount(); ++s) {
        // Sectors 32 and 48 hold the random volume set identifier.
        if (s == 32 || s == 48) continue;  // volume set identifier
        // Build times come from each object's clock; compare the sectors
        // that carry none.
        if (s == 16 || s == 64 || (s >= 80 && s < 112) || s == 263 || (s >= 296 && s < 302)) continue;
        if (!std::equal(first.begin() + s * kSector, first.begin() + (s + 1) * kSector,
                        second.begin() + s * kSector)) {
            ADD_FAILURE() << "sector " << s << " differs";
            break;
        }
    }
    const auto fids = UdfDirectory(std::vector<uint8_t>(first.begin() + 264 * kSector, first.begin() + 296 * kSector),
                                   40 + 52 * kSmallPlaced.size(), 7);
    EXPECT_EQ(fids.size(), kSmallPlaced.size() + 1);
    // After the last identifier of the small folder, the area must be zero, with nothing left from
    // the larger folder.
    const size_t end = 264 * kSector + 40 + 52 * kSmallPlaced.size();
    EXPECT_TRUE(std::all_of(first.begin() + end, first.begin() + 296 * kSector, [](uint8_t b) { return b == 0; }))
        << "identifiers of the previous folder remain";
    EXPECT_EQ(IsoDirectory(std::vector<uint8_t>(first.begin() + 82 * kSector, first.begin() + 112 * kSector)).size(),
              kSmallPlaced.size() + 2);
}

TEST(UdfDisc, UnusableFoldersAreRefused) {
    TempDir tmp;
    // Three folders: one with no VIDEO_TS.IFO, one with an empty VIDEO_TS.IFO, and one where a VOB
    // name is a directory.
    test::MakeDvdFolder(tmp / "noifo", {{"VIDEO_TS.BUP", 2048}});
    test::MakeDvdFolder(tmp / "emptyifo", {{"VIDEO_TS.IFO", 0}});
    test::MakeDvdFolder(tmp / "dirvob", {{"VIDEO_TS.IFO", 2048}, {"VTS_01_0.IFO", 2048}});
    std::filesystem::create_directory(tmp / "dirvob/VTS_01_1.VOB");
    UDF_Disc disc;
    EXPECT_FALSE(disc.BuildFromFolder(tmp / "noifo", "X"));
    // A failed build leaves no sectors.
    EXPECT_EQ(disc.SectorCount(), 0u);
    EXPECT_FALSE(disc.BuildFromFolder(tmp / "emptyifo", "X"));
    EXPECT_FALSE(disc.BuildFromFolder(tmp / "dirvob", "X"));
    // The error names the entry that is not a regular file.
    EXPECT_NE(disc.LastError().find("VTS_01_1.VOB"), std::string::npos) << disc.LastError();
}

// A file that shrinks after the scan reads back as zeros and the read fails,
// naming the file, so no writer takes the gap for data.
TEST(UdfDisc, FileShrunkAfterScanFailsTheRead) {
    TempDir tmp;
    test::MakeDvdFolder(tmp.Path(), {{"VIDEO_TS.IFO", 2048}, {"VTS_01_0.IFO", 2048}, {"VTS_01_1.VOB", 8192}});
    UDF_Disc disc;
    ASSERT_TRUE(disc.BuildFromFolder(tmp.Path(), "X"));
    // The file is cut after the scan, while the built image still expects 8192 bytes.
    std::filesystem::resize_file(tmp / "VTS_01_1.VOB", 3000);
    std::vector<uint8_t> all(size_t(disc.SectorCount()) * kSector);
    // The whole read fails, but the buffer is still filled, as the checks below show.
    EXPECT_FALSE(disc.ReadSectors(0, disc.SectorCount(), all.data()));
    EXPECT_NE(disc.LastError().find("VTS_01_1.VOB"), std::string::npos) << disc.LastError();
    // VTS_01_1.VOB's data starts at sector 296 + 3 file entries + 2 one-sector IFOs = 301.
    const size_t vob = size_t(296 + 3 + 2) * kSector;
    EXPECT_EQ(all[vob + 2999], test::FixtureByte("VTS_01_1.VOB", 2999));
    // Bytes past the new end of the file read as zeros.
    EXPECT_TRUE(std::all_of(all.begin() + vob + 3000, all.begin() + vob + 8192, [](uint8_t b) { return b == 0; }));
}

TEST(UdfDvdFiles, SlotNames) {
    // Slots 0..2 are the VIDEO_TS files, then 12 per title set: IFO, VOB 0..9, BUP. For example,
    // slot 15 = 3 + 12 is VTS_02_0.IFO. Slot 1191 gives "ZZZZ.ZZZ", and anything beyond or
    // negative gives an empty name.
    const std::pair<int, const char*> cases[] = {
        {0, "VIDEO_TS.IFO"},    {1, "VIDEO_TS.VOB"},    {2, "VIDEO_TS.BUP"},    {3, "VTS_01_0.IFO"},
        {4, "VTS_01_0.VOB"},    {5, "VTS_01_1.VOB"},    {13, "VTS_01_9.VOB"},   {14, "VTS_01_0.BUP"},
        {15, "VTS_02_0.IFO"},   {1190, "VTS_99_0.BUP"}, {1191, "ZZZZ.ZZZ"},     {1192, ""},
        {-1, ""},
    };
    for (const auto& [slot, name] : cases) EXPECT_EQ(CUDF_DVDFiles::FileName(slot), name) << slot;
}

TEST(FindVideoTsFolder, ResolvesTheFolderOrItsParent) {
    TempDir tmp;
    test::MakeDvdFolder(tmp / "disc/VIDEO_TS", {{"VIDEO_TS.IFO", 2048}});
    test::MakeDvdFolder(tmp / "flat", {{"VIDEO_TS.IFO", 2048}});
    test::MakeDvdFolder(tmp / "other/video_ts", {{"VIDEO_TS.BUP", 2048}});
    // other itself holds a VIDEO_TS.IFO, but its video_ts subfolder does not.
    test::MakeDvdFolder(tmp / "other", {{"VIDEO_TS.IFO", 2048}});
    struct Case {
        std::string path;
        bool ok;
        std::string folder;
    };
    const Case cases[] = {
        {tmp / "disc", true, tmp / "disc/VIDEO_TS"},
        {tmp / "disc/", true, tmp / "disc/VIDEO_TS"},
        {tmp / "disc/VIDEO_TS", true, tmp / "disc/VIDEO_TS"},
        {tmp / "disc/VIDEO_TS/", true, tmp / "disc/VIDEO_TS"},
        {tmp / "flat", true, tmp / "flat"},
        // A folder named like VIDEO_TS must hold the file itself.
        {tmp / "other/video_ts", false, ""},
        {tmp / "missing", false, ""},
    };
    for (const Case& c : cases) {
        std::string folder;
        // Returns nonzero when found. A parent with a VIDEO_TS subfolder resolves to that
        // subfolder, and a trailing slash is dropped.
        EXPECT_EQ(FindVideoTsFolder(c.path, folder) != 0, c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(folder, c.folder);
        }
    }
}

}  // namespace
}  // namespace lumivale
