#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "core/sample_buffer.h"

namespace lumivale {
namespace {

using namespace std::chrono_literals;

TEST(SampleBuffer, BytesSurviveWrapAroundInOrder) {
    CSampleBuffer q;
    ASSERT_TRUE(q.Init());
    // Odd-sized chunks so the positions wrap at every possible offset.
    std::vector<uint8_t> in(700001), out(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + i / 251);
    auto writer = std::async(std::launch::async, [&] {
        for (int round = 0; round < 5; ++round) {
            for (size_t at = 0; at < in.size(); at += 70001) {
                int n = static_cast<int>(std::min<size_t>(70001, in.size() - at));
                // Every other chunk as a record of two pieces, which must
                // land as the same bytes in the same order.
                const bool pieces = (at / 70001) % 2 == 1;
                const int written = pieces ? q.Write(13, in.data() + at, n - 13, in.data() + at + 13)
                                           : q.Write(n, in.data() + at);
                if (written != n) return false;
            }
        }
        q.SetEnd();
        return true;
    });
    for (int round = 0; round < 5; ++round) {
        for (size_t at = 0; at < out.size(); at += 4801) {
            int n = static_cast<int>(std::min<size_t>(4801, out.size() - at));
            ASSERT_EQ(q.Read(n, out.data() + at), n);
        }
        ASSERT_EQ(out, in) << "round " << round;
    }
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(q.Read(1, out.data()), 0);
}

// Records filled and read where they lie, in a ring of exactly three: the
// writer never waits (it is told there is no room) and the reader waits for
// each record, across many turns of the ring.
TEST(SampleBuffer, RecordsInPlaceKeepTheirOrderAndRoom) {
    constexpr int kRecord = 1000;
    constexpr int kRecords = 500;
    CSampleBuffer q;
    ASSERT_TRUE(q.Init(3 * kRecord));
    EXPECT_EQ(q.Capacity(), 3 * kRecord);
    auto writer = std::async(std::launch::async, [&] {
        int refused = 0;
        for (int r = 0; r < kRecords; ++r) {
            uint8_t* space;
            while (!(space = q.WriteSpace(kRecord))) {
                ++refused;
                std::this_thread::sleep_for(100us);
            }
            for (int i = 0; i < kRecord; ++i) space[i] = static_cast<uint8_t>(r + i);
            q.Commit(kRecord);
        }
        q.SetEnd();
        return refused;
    });
    for (int r = 0; r < kRecords; ++r) {
        const uint8_t* p = q.ReadSpan(kRecord);
        ASSERT_NE(p, nullptr) << "record " << r;
        for (int i = 0; i < kRecord; i += 97) ASSERT_EQ(p[i], static_cast<uint8_t>(r + i)) << "record " << r;
        if (r % 50 == 0) std::this_thread::sleep_for(2ms);  // let the writer find the ring full
        q.Release(kRecord);
    }
    EXPECT_GT(writer.get(), 0);
    EXPECT_EQ(q.ReadSpan(kRecord), nullptr);  // ended
    // In a ring that is not a whole number of records, one that would wrap
    // is refused even with room for it.
    ASSERT_TRUE(q.Init(2500));
    for (int r = 0; r < 2; ++r) {
        ASSERT_NE(q.WriteSpace(kRecord), nullptr);
        q.Commit(kRecord);
    }
    for (int r = 0; r < 2; ++r) {
        ASSERT_NE(q.ReadSpan(kRecord), nullptr);
        q.Release(kRecord);
    }
    EXPECT_EQ(q.WriteSpace(kRecord), nullptr);
    EXPECT_NE(q.WriteSpace(500), nullptr);
}

TEST(SampleBuffer, RefusesOversizedWriteAndEmptyRead) {
    CSampleBuffer q;
    ASSERT_TRUE(q.Init());
    std::vector<uint8_t> big(CSampleBuffer::kCapacity + 1);
    EXPECT_EQ(q.Write(static_cast<int>(big.size()), big.data()), 0);
    EXPECT_EQ(q.Write(CSampleBuffer::kCapacity, big.data()), CSampleBuffer::kCapacity);
    EXPECT_EQ(q.Read(0, big.data()), 0);
}

TEST(SampleBuffer, EndDropsAShortRemainder) {
    CSampleBuffer q;
    ASSERT_TRUE(q.Init());
    std::vector<uint8_t> data(1000, 5), out(4608);
    q.Write(1000, data.data());
    q.SetEnd();
    EXPECT_EQ(q.Read(4608, out.data()), 0);  // all or nothing
    EXPECT_EQ(q.Read(400, out.data()), 400);
    EXPECT_EQ(q.ReadSome(4608, out.data()), 600);  // the byte-stream read keeps the tail
    EXPECT_EQ(q.ReadSome(4608, out.data()), 0);
}

TEST(SampleBuffer, AbortReleasesBlockedWriterAndReader) {
    CSampleBuffer full, empty;
    ASSERT_TRUE(full.Init());
    ASSERT_TRUE(empty.Init());
    std::vector<uint8_t> data(CSampleBuffer::kCapacity);
    ASSERT_EQ(full.Write(CSampleBuffer::kCapacity, data.data()), CSampleBuffer::kCapacity);
    auto writer = std::async(std::launch::async, [&] { return full.Write(10, data.data()); });
    auto reader = std::async(std::launch::async, [&] { return empty.Read(10, data.data()); });
    EXPECT_EQ(writer.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(reader.wait_for(10ms), std::future_status::timeout);
    full.Abort();
    empty.Abort();
    ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(writer.get(), 0);
    EXPECT_EQ(reader.get(), 0);
    EXPECT_EQ(full.Write(1, data.data()), 0);  // stays aborted until reset
}

TEST(SampleBuffer, StalledProducerEndsTheStreamAfterTheWait) {
    CSampleBuffer q;
    ASSERT_TRUE(q.Init());
    q.SetWaitLimits(5000, 50);
    q.SetLive(true);
    std::vector<uint8_t> data(8, 1);
    q.Write(4, data.data());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(q.Read(8, data.data()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);  // the live limit, not the normal one
    EXPECT_TRUE(q.IsEnded());
    EXPECT_TRUE(q.IsAborted());
    EXPECT_EQ(q.Write(4, data.data()), 0);
}

TEST(SampleBuffer, WriterWaitsForRoomThenCompletes) {
    CSampleBuffer q;
    ASSERT_TRUE(q.Init());
    std::vector<uint8_t> data(CSampleBuffer::kCapacity, 9);
    q.Write(CSampleBuffer::kCapacity - 10, data.data());
    auto writer = std::async(std::launch::async, [&] { return q.Write(100, data.data()); });
    EXPECT_EQ(writer.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(q.Read(200, data.data()), 200);
    ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(writer.get(), 100);
}

}  // namespace
}  // namespace lumivale
