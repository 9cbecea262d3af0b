// Aligned blocks: on their boundary, zero-filled whether they come as fresh
// pages or from memory freed a moment ago (which the allocator hands back
// dirty), and freed through the pointer the allocator gave (the sanitizer
// build catches a wrong one).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/aligned_buffer.h"

namespace lumivale {
namespace {

TEST(AlignedBuffer, BlocksAreAlignedAndZeroedEvenWhereMemoryWasDirty) {
    for (size_t count : {size_t(0), size_t(1), size_t(127), size_t(4096), size_t(1) << 20, size_t(9) << 20}) {
        for (int round = 0; round < 2; ++round) {
            AlignedPtr<uint8_t> p = AllocAligned<uint8_t>(count);
            ASSERT_NE(p.get(), nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p.get()) % kBufferAlignment, 0u) << count;
            const size_t n = std::max<size_t>(count, 1);
            EXPECT_EQ(std::count(p.get(), p.get() + n, 0), std::ptrdiff_t(n)) << count << " round " << round;
            std::memset(p.get(), 0xA5, n);  // dirty for the next round's block
        }
    }
    AlignedPtr<int16_t> words = AllocAligned<int16_t>(333);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(words.get()) % kBufferAlignment, 0u);
    EXPECT_EQ(std::count(words.get(), words.get() + 333, 0), 333);
}

}  // namespace
}  // namespace lumivale
