#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "platform/heap_policy.h"

namespace lumivale {
namespace {

// Blocks the heap holds as their own mappings now.
size_t MappedBlocks() { return mallinfo2().hblks; }

// The address sanitizer's allocator replaces the C library's (GCC says so
// with a macro, clang through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = false;
#elif defined(__has_feature)
constexpr bool kOwnAllocator = !__has_feature(address_sanitizer);
#else
constexpr bool kOwnAllocator = true;
#endif

TEST(HeapPolicy, LargeBlocksStayMappedAfterALargerOneWasFreed) {
    if (!kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
    KeepLargeBlocksMapped();
    // Freeing a mapped 8 MiB block would raise the C library's own limit to
    // 8 MiB, and the next 2 MiB block would then come from the heap.
    void* big = std::malloc(8 << 20);
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 4096);
    std::free(big);
    const size_t before = MappedBlocks();
    void* block = std::malloc(2 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MappedBlocks(), before + 1);
    std::free(block);
    EXPECT_EQ(MappedBlocks(), before);
}

TEST(HeapPolicy, APacketFreedAtTheTopOfTheHeapStaysForTheNext) {
    if (!kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
    KeepLargeBlocksMapped();
    // A DV frame's packet, made and freed for every picture: the heap keeps
    // the memory instead of giving it back and faulting it in again.
    void* packet = std::malloc(144000);
    ASSERT_NE(packet, nullptr);
    std::memset(packet, 1, 144000);
    const size_t held = mallinfo2().arena;
    std::free(packet);
    EXPECT_EQ(mallinfo2().arena, held);
}

}  // namespace
}  // namespace lumivale
