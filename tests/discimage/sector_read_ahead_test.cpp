// Reading a sector source ahead of its consumer on a second thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "discimage/sector_read_ahead.h"

namespace lumivale {
namespace {

constexpr uint32_t kSector = 2048;

// Each sector's bytes hold its number; fails every read that covers
// `failAt`, and counts the sectors read.
class CNumberedSource : public CSectorSource {
public:
    CNumberedSource(uint32_t sectors, int64_t failAt = -1) : sectors_(sectors), failAt_(failAt) {}
    uint32_t SectorCount() const override { return sectors_; }
    int ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) override {
        if (uint64_t(lba) + count > sectors_) return 0;
        if (failAt_ >= lba && failAt_ < int64_t(lba) + count) return 0;
        for (uint32_t s = 0; s < count; ++s) {
            const uint32_t n = lba + s;
            for (size_t i = 0; i < kSector; i += 4) std::memcpy(out + size_t(s) * kSector + i, &n, 4);
        }
        read += count;
        return 1;
    }
    std::atomic<uint64_t> read{0};

private:
    uint32_t sectors_;
    int64_t failAt_;
};

bool HoldsSectors(const CSectorReadAhead::SBatch& b) {
    for (uint32_t s = 0; s < b.count; ++s) {
        const uint32_t n = b.lba + s;
        for (size_t i = 0; i < kSector; i += 4)
            if (std::memcmp(b.data + size_t(s) * kSector + i, &n, 4) != 0) return false;
    }
    return true;
}

TEST(SectorReadAhead, DeliversEverySectorInOrderThenStops) {
    struct Case {
        uint32_t sectors, batch;
        int depth;
    };
    const Case cases[] = {{0, 8, 2}, {1, 8, 2}, {64, 8, 2}, {1000, 64, 4}, {1001, 64, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sectors << " sectors, batches of " << c.batch);
        CNumberedSource source(c.sectors);
        CSectorReadAhead reader(source, c.batch, 1, c.depth);
        CSectorReadAhead::SBatch b;
        uint32_t next = 0;
        while (reader.Next(b)) {
            ASSERT_TRUE(b.ok);
            ASSERT_EQ(b.lba, next);
            ASSERT_EQ(b.count, std::min(c.batch, c.sectors - next));
            ASSERT_TRUE(HoldsSectors(b)) << "batch at " << b.lba;
            next += b.count;
        }
        EXPECT_EQ(next, c.sectors);
        EXPECT_FALSE(reader.Next(b)) << "nothing after the end";
    }
}

// A failing batch delivers the pieces before the failing one, then nothing.
TEST(SectorReadAhead, AFailureIsPlacedAtItsPiece) {
    CNumberedSource source(1000, 700);
    CSectorReadAhead reader(source, 256, 16, 3);
    CSectorReadAhead::SBatch b;
    uint32_t delivered = 0;
    bool failed = false;
    while (reader.Next(b)) {
        ASSERT_TRUE(HoldsSectors(b));
        delivered += b.count;
        if (!b.ok) {
            failed = true;
            EXPECT_EQ(b.lba + b.count, 688u) << "the 16-sector piece holding 700";
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(delivered, 688u);
}

// A consumer that stops early (a cancel) ends the reader without reading
// the whole source, and the reader never runs further ahead than its ring.
TEST(SectorReadAhead, StoppingEarlyLeavesTheRestUnread) {
    CNumberedSource source(100000);
    {
        CSectorReadAhead reader(source, 100, 1, 3);
        CSectorReadAhead::SBatch b;
        ASSERT_TRUE(reader.Next(b));
        ASSERT_TRUE(reader.Next(b));
    }
    EXPECT_LE(source.read.load(), 4u * 100u);
}

}  // namespace
}  // namespace lumivale
