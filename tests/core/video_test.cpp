/*
 * Table test of CodedCopyLength: with more than max waiting it copies max; otherwise it copies
 * everything, but never more than max − 16, e.g. 1990 of 2000 gives 1984.
 */
#include "core/video.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

TEST(CodedCopyLength, NeverLeavesAGapNoPaddingPacketCanFill) {
    struct Case {
        int waiting, max, copied;
    } cases[] = {
        {3000, 2000, 2000}, {2001, 2000, 2000}, {2000, 2000, 1984}, {1990, 2000, 1984},
        {1984, 2000, 1984}, {1983, 2000, 1983}, {10, 2000, 10},     {0, 2000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodedCopyLength(c.waiting, c.max), c.copied) << c.waiting << " of " << c.max;
}

}  // namespace
}  // namespace lumivale
