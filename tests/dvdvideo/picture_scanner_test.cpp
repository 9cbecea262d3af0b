#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dvdvideo/picture_scanner.h"

namespace lumivale {
namespace {

// A picture's end as a position in the whole stream, its type and the
// chunk it began in.
struct End {
    int lastByte;
    int type;
    int chunk;
    bool operator==(const End& o) const { return lastByte == o.lastByte && type == o.type && chunk == o.chunk; }
};

std::vector<End> ScanInChunks(const std::vector<uint8_t>& stream, const std::vector<int>& cuts, int* endChunk) {
    CPictureScanner scanner;
    std::vector<End> ends;
    int start = 0;
    std::vector<int> bounds = cuts;
    bounds.push_back(int(stream.size()));
    for (size_t c = 0; c < bounds.size(); ++c) {
        std::vector<CPictureScanner::CEnded> ended;
        scanner.Scan(stream.data() + start, bounds[c] - start, int(c), ended);
        for (const auto& e : ended) ends.push_back({start + e.lastByte, e.type, e.tag});
        start = bounds[c];
    }
    std::vector<CPictureScanner::CEnded> ended;
    scanner.Finish(ended);
    const int lastStart = cuts.empty() ? 0 : cuts.back();
    for (const auto& e : ended) ends.push_back({lastStart + e.lastByte, e.type, e.tag});
    *endChunk = scanner.SequenceEndTag();
    return ends;
}

// The chunk holding stream position p, for cuts in increasing order.
int ChunkOf(const std::vector<int>& cuts, int p) {
    int c = 0;
    while (c < int(cuts.size()) && p >= cuts[size_t(c)]) ++c;
    return c;
}

TEST(PictureScanner, FindsEachPictureWhereverTheChunksAreCut) {
    // A sequence header and group, an I picture, a P picture, then the end
    // of the sequence. The coded data holds 00 00 02, 01 bytes and a 00 00
    // that is not a start code; the picture headers' type bytes are 0x08
    // (I) and 0x10 (P) after the temporal reference.
    const std::vector<uint8_t> stream = {
        0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24,                    // 0: sequence header
        0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00,                    // 8: group
        0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8,                    // 16: I picture
        0x00, 0x00, 0x01, 0x01, 0x12, 0x01, 0x01, 0x00, 0x00, 0x02, 0x77,  // 24: slice
        0x00, 0x00, 0x01, 0x00, 0x01, 0x10, 0x01, 0x00,                    // 35: P picture
        0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00,        // 43: slice
        0x00, 0x00, 0x01, 0xB7,                                            // 53: sequence end
    };
    // One piece: the I picture runs from the sequence header to byte 34,
    // the P picture to the end.
    int endChunk = 0;
    const std::vector<End> whole = ScanInChunks(stream, {}, &endChunk);
    ASSERT_EQ(whole, (std::vector<End>{{34, 1, 0}, {56, 2, 0}}));
    EXPECT_EQ(endChunk, 0);

    // Cut in two, then in three, at every place: the same pictures, each
    // tagged with the chunk that completed its first start code.
    const int n = int(stream.size());
    for (int a = 1; a < n; ++a)
        for (int b = a; b < n; ++b) {
            const std::vector<int> cuts = b == a ? std::vector<int>{a} : std::vector<int>{a, b};
            const std::vector<End> got = ScanInChunks(stream, cuts, &endChunk);
            const std::vector<End> want = {{34, 1, ChunkOf(cuts, 3)}, {56, 2, ChunkOf(cuts, 38)}};
            ASSERT_EQ(got, want) << "cut at " << a << " and " << b;
            ASSERT_EQ(endChunk, ChunkOf(cuts, 56)) << "cut at " << a << " and " << b;
        }
}

}  // namespace
}  // namespace lumivale
