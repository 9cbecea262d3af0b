// Blocks of decoded sound placed by their time stamps: holes become silence,
// overlaps are dropped, small jitter and jumps of the clock are taken as
// they come.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/sound_path.h"

namespace lumivale {
namespace {

// 48 kHz 16-bit stereo: 4 bytes a sample frame, 10 000 000 / 48 000 units each.
constexpr int kFrameBytes = 4;

std::vector<uint8_t> Block(int frames, uint8_t value) { return std::vector<uint8_t>(size_t(frames) * kFrameBytes, value); }

// The frames the path sends on for two blocks of 4800 frames (0.1 s), the
// first at time 0, the second at `secondStart` (100 ns): how many silent
// frames came between them and how many of the second block's.
struct Sent {
    int silent = 0;
    int second = 0;
};

Sent PlaceSecondBlock(int64_t secondStart) {
    SourceFacts facts;
    facts.sampleRate = 48000;
    facts.channels = 2;
    facts.bits = 16;
    CSoundPath path;
    EXPECT_TRUE(path.Open(facts));
    EXPECT_TRUE(path.Queue().Init());
    const auto first = Block(4800, 1), second = Block(4800, 2);
    path.HoldAt(first.data(), int(first.size()), 0);
    while (path.HasHeld()) EXPECT_GT(path.SendHeld(), 0);
    path.HoldAt(second.data(), int(second.size()), secondStart);
    while (path.HasHeld()) EXPECT_GT(path.SendHeld(), 0);
    std::vector<uint8_t> out(size_t(path.Queue().Filled()));
    EXPECT_EQ(path.Queue().ReadSome(int(out.size()), out.data()), int(out.size()));
    Sent sent;
    for (size_t i = first.size(); i < out.size(); i += kFrameBytes) (out[i] == 0 ? sent.silent : sent.second)++;
    return sent;
}

TEST(SoundPath, BlocksKeepTheirPlaceOnTheClock) {
    struct Case {
        int64_t secondStart;  // the first block ends at 1 000 000
        int silent, second;
    } cases[] = {
        {1000000, 0, 4800},       // right after
        {1050000, 0, 4800},       // 5 ms late: jitter
        {960000, 0, 4800},        // 4 ms early: jitter
        {6000000, 24000, 4800},   // a 0.5 s hole
        {0, 0, 0},                // wholly over the first block
        {500000, 0, 2400},        // half of it overlaps
        {-30000000, 0, 4800},     // 3 s back: the clock jumped
        {201000000, 0, 4800},     // 20 s on: the clock jumped
    };
    for (const Case& c : cases) {
        const Sent sent = PlaceSecondBlock(c.secondStart);
        EXPECT_EQ(sent.silent, c.silent) << c.secondStart;
        EXPECT_EQ(sent.second, c.second) << c.secondStart;
    }
}

}  // namespace
}  // namespace lumivale
