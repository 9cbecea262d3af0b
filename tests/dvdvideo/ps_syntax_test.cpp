/*
 * Round-trips PES time stamps and pack SCRs through their encoders and checks the BCD
 * playback-time bytes against fixed expected values. It also drives the multiplexer's buffer model
 * through draining and an overfull ring.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dvdvideo/mux_buffer.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {
namespace {

TEST(PsSyntax, TimeStampsAndClockReferencesSurviveTheirEncoding) {
    // The values sit on either side of the 15- and 30-bit borders where the stamp splits across
    // its bytes. Each encoding must keep the prefix nibble it was given and its three marker bits.
    for (uint32_t ts : {0u, 1u, 18418u, 0x7FFFu, 0x8000u, 0x3FFFFFFFu, 0x40000000u, 0xFFFFFFFFu}) {
        uint8_t b[5];
        PutTimeStamp(b, 3, ts);
        EXPECT_EQ(GetTimeStamp(b), ts);
        EXPECT_EQ(b[0] >> 4, 3);
        EXPECT_EQ(b[0] & 1, 1);
        EXPECT_EQ(b[2] & 1, 1);
        EXPECT_EQ(b[4] & 1, 1);
    }
    // 299 and 300 straddle the point where the 27 MHz extension wraps into the base.
    for (uint64_t scr : {0ull, 299ull, 300ull, 43885ull, 27000000ull * 3600 * 5 + 123}) {
        uint8_t b[6];
        PutScr(b, scr);
        EXPECT_EQ(GetScr(b), scr);
        EXPECT_EQ(b[0] & 0xC4, 0x44);
        EXPECT_EQ(b[5] & 1, 1);
    }
}

// In the first case, the 43200 ticks past the hour make frame 12 at 3600 ticks a frame. That shows
// as 0x12 in the low six bits of the last byte, and the top two bits differ between 25 and 30 fps.
TEST(PsSyntax, BcdPlaybackTime) {
    struct Case {
        uint32_t ticks;
        int fps;
        uint8_t bytes[4];
    } cases[] = {
        {3600u * 90000 + 12 * 3600, 25, {0x01, 0x00, 0x00, 0x52}},
        {0, 30, {0x00, 0x00, 0x00, 0xC0}},
        {(59 * 60 + 59) * 90000u + 29 * 3003, 30, {0x00, 0x59, 0x59, 0xE9}},
        {(2 * 3600 + 3 * 60 + 4) * 90000u + 45000, 30, {0x02, 0x03, 0x04, 0xD5}},
    };
    for (const Case& c : cases) {
        uint8_t b[4];
        PutBcdTime(b, c.ticks, c.fps);
        EXPECT_EQ(0, std::memcmp(b, c.bytes, 4)) << c.ticks;
    }
}

TEST(MuxBuffer, DrainsByRemovalTimeAndDropsWhenTheRingIsFull) {
    CMuxBuffer model(4096);
    model.Add(1000, 100);
    model.Add(500, 200);
    EXPECT_EQ(model.Used(), 1500);
    EXPECT_EQ(model.HeadTime(), 100u);
    model.DrainUntil(100);  // removal times below `now` only
    EXPECT_EQ(model.Used(), 1500);
    model.DrainUntil(101);
    EXPECT_EQ(model.Used(), 500);
    model.DrainUntil(1000);
    EXPECT_TRUE(model.Empty());
    // The loop adds more one-byte entries than the ring holds, and only kEntries - 1 of them stay.
    for (int i = 0; i < CMuxBuffer::kEntries + 10; ++i) model.Add(1, 5000);
    EXPECT_EQ(model.Used(), CMuxBuffer::kEntries - 1);
}

}  // namespace
}  // namespace lumivale
