// Writing an image file from a sector source, and reading an image file back.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/progress.h"
#include "discimage/disc_image_writer.h"
#include "discimage/iso_disc.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::TempDir;
// Bytes per sector; every buffer offset below is sector × kSector plus the byte within the sector.
constexpr uint32_t kSector = 2048;

// Sectors whose bytes tell their number; can fail from a given sector on.
class CMemorySource : public CSectorSource {
public:
    // With the default failFrom of UINT32_MAX, every read that stays inside the source succeeds.
    CMemorySource(uint32_t sectors, uint32_t failFrom = UINT32_MAX) : sectors_(sectors), failFrom_(failFrom) {}
    uint32_t SectorCount() const override { return sectors_; }
    int ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) override {
        // The end check is done in 64 bits so that a large lba + count cannot wrap round. A read
        // fails once its last sector reaches failFrom. For example, with failFrom 700, sectors
        // 600..699 (end 700) still read, but any read that covers sector 700 returns 0.
        if (uint64_t(lba) + count > sectors_ || lba + count > failFrom_) return 0;
        for (uint32_t s = 0; s < count; ++s)
            for (uint32_t i = 0; i < kSector; ++i) out[size_t(s) * kSector + i] = Byte(lba + s, i);
        return 1;
    }
    // Depends on both the sector and the position, so a sector written at the wrong place shows.
    // For example, sector 2, byte 2047 gives 14 + 682 = 696, kept to its low 8 bits: 184.
    static uint8_t Byte(uint32_t sector, uint32_t i) { return uint8_t(sector * 7 + i / 3); }

private:
    uint32_t sectors_, failFrom_;
};

// Keeps the last done and total values it was given and counts its updates, so a test can check
// the final report and cancel at a chosen point.
class CRecordingProgress : public CProgress {
public:
    explicit CRecordingProgress(double cancelAt = -1) : cancelAt_(cancelAt) {}
    void Update(double done, double total, const std::string&) override {
        last = done;
        lastTotal = total;
        ++updates;
    }
    // Reports a cancel once the last done value reaches cancelAt; a negative cancelAt never
    // cancels. The value of last carries over into later writes that reuse this object.
    bool IsCancelled() const override { return cancelAt_ >= 0 && last >= cancelAt_; }
    double last = -1, lastTotal = 0;
    int updates = 0;

private:
    double cancelAt_;
};

TEST(WriteDiscImage, WritesEverySectorInOrder) {
    TempDir tmp;
    // 5001 is odd and not a multiple of a batch, so the final batch is partial.
    const uint32_t sectors = 5001;  // more than two batches of either size, the last one short and odd
    CMemorySource source(sectors);
    CRecordingProgress progress;
    const auto r = WriteDiscImage(source, tmp / "out.iso", progress);
    ASSERT_EQ(r.status, EImageWrite::kDone) << r.detail;
    const auto bytes = test::ReadFileBytes(tmp / "out.iso");
    ASSERT_EQ(bytes.size(), size_t(sectors) * kSector);
    // Samples every 97th sector at its first two bytes and its last byte, which is enough to catch
    // a shifted or repeated sector.
    for (uint32_t s = 0; s < sectors; s += 97)
        for (uint32_t i : {0u, 1u, 2047u}) ASSERT_EQ(bytes[size_t(s) * kSector + i], CMemorySource::Byte(s, i));
    // Progress is counted in sectors, and both done and total end at the sector count.
    EXPECT_EQ(progress.last, sectors);
    EXPECT_EQ(progress.lastTotal, sectors);
    // The temporary .part file must be gone after a successful write.
    EXPECT_FALSE(std::filesystem::exists(tmp / "out.iso.part"));
}

// Failures and a cancel end without a complete-looking file: an older image
// of that name is left as it was, and no partial file remains.
TEST(WriteDiscImage, FailuresLeaveNoPartialImage) {
    TempDir tmp;
    struct Case {
        const char* what;
        uint32_t failFrom;
        double cancelAt;
        EImageWrite status;
    };
    // One case fails reading at sector 700; the other is cancelled once 2048 sectors are reported
    // done.
    const Case cases[] = {
        {"read failure", 700, -1, EImageWrite::kReadFailed},
        {"cancel", UINT32_MAX, 2048, EImageWrite::kCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFileText(tmp / "old.iso", "previous image");
        CMemorySource source(5000, c.failFrom);
        CRecordingProgress progress(c.cancelAt);
        // Writing to a name that already exists must leave the old image untouched if the write
        // does not finish.
        const auto r = WriteDiscImage(source, tmp / "old.iso", progress);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(test::ReadFileText(tmp / "old.iso"), "previous image");
        EXPECT_FALSE(std::filesystem::exists(tmp / "old.iso.part"));
        // old.iso is emptied and removed so that the next write goes to a name that does not exist
        // yet.
        test::WriteFileText(tmp / "old.iso", "");
        std::filesystem::remove(tmp / "old.iso");
        // The same source and progress object are reused. The source fails again at sector 700,
        // and progress.last is already at or above 2048, so the cancel case stops again.
        const auto fresh = WriteDiscImage(source, tmp / "new.iso", progress);
        EXPECT_EQ(fresh.status, c.status);
        EXPECT_FALSE(std::filesystem::exists(tmp / "new.iso"));
    }
}

TEST(WriteDiscImage, FullDiskAndUncreatableFileAreReported) {
    CMemorySource source(100);
    CProgress progress;
    // Writes to /dev/full fail with "no space", and the error text must carry that cause.
    const auto full = WriteDiscImage(source, "/dev/full", progress);
    EXPECT_EQ(full.status, EImageWrite::kWriteFailed);
    EXPECT_NE(full.detail.find("No space left"), std::string::npos) << full.detail;
    // A file that cannot be created is reported as kCreateFailed, and the detail names its path.
    const auto nowhere = WriteDiscImage(source, "/nonexistent-folder/x.iso", progress);
    EXPECT_EQ(nowhere.status, EImageWrite::kCreateFailed);
    EXPECT_NE(nowhere.detail.find("/nonexistent-folder/x.iso"), std::string::npos);
}

TEST(DataSizeText, MegabytesKilobytesAndShareOfADvd) {
    const std::pair<uint32_t, const char*> cases[] = {
        {100, "Data size is 200 KB, 0.0% of a 4.7G DVD Disc"},
        {511, "Data size is 1022 KB, 0.0% of a 4.7G DVD Disc"},
        {512, "Data size is 1 MB, 0.0% of a 4.7G DVD Disc"},
        {1148944, "Data size is 2244 MB, 50.0% of a 4.7G DVD Disc"},
        {2297888, "Data size is 4488 MB, 100.0% of a 4.7G DVD Disc"},
    };
    // Each sector counts as 2 KB. Sizes below 512 sectors are shown in KB, and larger ones in
    // whole MB. For example, 1148944 sectors is 2297888 KB, or 2244 MB, which is half of the
    // 2297888 sectors taken as a full disc.
    for (const auto& [sectors, text] : cases) EXPECT_EQ(DataSizeText(sectors), text);
}

TEST(IsoDisc, ServesTheSectorsOfAnImageFile) {
    TempDir tmp;
    // 17 whole sectors (a volume descriptor at 16 saying so) and 100 bytes more.
    std::vector<uint8_t> bytes(17 * kSector + 100);
    // A pattern that differs from byte to byte, so any misplaced byte shows when the file is read
    // back.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + 1);
    uint8_t* pvd = bytes.data() + 16 * kSector;
    // A primary volume descriptor: type 1, then "CD001".
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    // The volume space size is both-endian. The loop writes 17 to byte 80 (low byte of the
    // little-endian copy) and to byte 87 (low byte of the big-endian copy) and zeros the bytes in
    // between.
    for (int i = 0; i < 4; ++i) pvd[80 + i] = pvd[87 - i] = uint8_t(i == 0 ? 17 : 0);
    test::WriteFileBytes(tmp / "a.iso", bytes);
    ISO_Disc iso;
    // Open returns the sector count, which follows the file length rounded up: 17 × 2048 + 100
    // bytes gives 18 sectors, not the 17 the descriptor states.
    ASSERT_EQ(iso.Open(tmp / "a.iso"), 18) << iso.LastError();
    EXPECT_EQ(iso.SectorCount(), 18u);
    // Filled with 0xEE so the check below proves that the reader writes zeros past the end of the
    // file.
    std::vector<uint8_t> all(18 * kSector, 0xEE);
    ASSERT_TRUE(iso.ReadSectors(0, 18, all.data()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), all.begin()));
    EXPECT_TRUE(std::all_of(all.begin() + long(bytes.size()), all.end(), [](uint8_t b) { return b == 0; }));
    uint8_t sector[kSector];
    // ReadSector takes the buffer first and returns the number of bytes read.
    EXPECT_EQ(iso.ReadSector(sector, 1), 2048);
    EXPECT_EQ(sector[0], bytes[kSector]);
    // Sector 18 is one past the end, and -1 is below the start; both read nothing.
    EXPECT_EQ(iso.ReadSector(sector, 18), 0);
    EXPECT_EQ(iso.ReadSector(sector, -1), 0);
    // A read that covers sectors 17 and 18 fails as a whole, because 18 does not exist.
    EXPECT_FALSE(iso.ReadSectors(17, 2, all.data()));

    // A failed Open leaves no image: the count is 0 and reads fail.
    EXPECT_EQ(iso.Open(tmp / "missing.iso"), 0);
    EXPECT_EQ(iso.SectorCount(), 0u);
    EXPECT_EQ(iso.ReadSector(sector, 0), 0);
    test::WriteFileText(tmp / "empty.iso", "");
    // An empty file has no sectors and does not open.
    EXPECT_EQ(iso.Open(tmp / "empty.iso"), 0);
}

}  // namespace
}  // namespace lumivale
