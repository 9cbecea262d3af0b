#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "audio/ac3_framer.h"
#include "audio/coded_audio.h"
#include "audio/lpcm_framer.h"
#include "audio/mp2_encoder.h"
#include "audio/mpa_framer.h"
#include "core/media_time.h"
#include "tests/audio/memory_supply.h"
#include "tests/audio/test_sound.h"

namespace lumivale {
namespace {

using test::MemorySupply;

std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + 7);
    return v;
}

struct LpcmCase {
    const char* name;
    int before;     // bytes already handed out (a packet of this size first)
    int maxBytes;
    int bytes;      // expected payload
    int first;      // expected first access unit
    int frames;     // expected frame count
};

TEST(LpcmFramer, PacketFraming) {
    const LpcmCase cases[] = {
        {"100 bytes past a boundary", 100, 2010, 2010, 220, 6},
        {"on a boundary", 320, 2010, 2010, 0, 7},
        {"wholly inside one frame", 10, 200, 200, 0, 0},
        {"ends exactly on a boundary", 20, 300, 300, 0, 0},
        {"odd maxBytes leaves room for padding", 0, 2011, 2004, 0, 7},
    };
    for (const LpcmCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySupply supply(Ramp(100000), true);
        CLpcmFramer f(supply);
        f.Open(0, 0);
        std::vector<uint8_t> buf(4096);
        if (c.before) {
            ASSERT_EQ(f.ReadPayload(buf.data(), c.before), c.before);
        }
        int64_t framesBefore = f.NextTime() / 150;
        ASSERT_EQ(f.ReadPayload(buf.data(), c.maxBytes), c.bytes);
        EXPECT_EQ(f.FirstAccessUnit(), c.first);
        EXPECT_EQ(f.FrameCount(), c.frames);
        EXPECT_EQ(f.NextTime(), (framesBefore + c.frames) * 150);
    }
}

TEST(LpcmFramer, SwapsToBigEndianAndStampsFromStartAndDelay) {
    std::vector<uint8_t> pcm = Ramp(640);
    MemorySupply supply(pcm, true);
    CLpcmFramer f(supply);
    f.Open(3, 40);  // counted from frame 3, 40 ms of delay
    EXPECT_EQ(f.NextTime(), 40u * 90);
    std::vector<uint8_t> out(640);
    EXPECT_EQ(f.ReadPayload(out.data(), 5), 0);  // no room: nothing taken, not the end
    EXPECT_EQ(f.NextTime(), 40u * 90);
    ASSERT_EQ(f.ReadPayload(out.data(), 640), 640);
    for (int i = 0; i < 640; i += 2) {
        ASSERT_EQ(out[i], pcm[i + 1]);
        ASSERT_EQ(out[i + 1], pcm[i]);
    }
    EXPECT_EQ(f.NextTime(), 2u * 150 + 40 * 90);
}

TEST(LpcmFramer, ShortRemainderIsDroppedAndTheStreamEnds) {
    CSampleBuffer queue;
    ASSERT_TRUE(queue.Init());
    std::vector<uint8_t> pcm = Ramp(3000);
    queue.Write(3000, pcm.data());
    queue.SetEnd();
    CSampleBufferSupply supply(queue);
    CLpcmFramer f(supply);
    f.Open(0, 0);
    std::vector<uint8_t> out(2048);
    ASSERT_EQ(f.ReadPayload(out.data(), 2000), 2000);
    EXPECT_NE(f.NextTime(), kEndOfStream);
    EXPECT_EQ(f.ReadPayload(out.data(), 2000), 0);  // 1000 bytes left: dropped
    EXPECT_EQ(f.NextTime(), kEndOfStream);
    EXPECT_EQ(f.NextTime(), kEndOfStream);
}

// One AC-3 sync frame of `code` (frmsizecod) at 48 kHz, 3/2 channels with LFE.
std::vector<uint8_t> Ac3Frame(int code, uint8_t fill) {
    static constexpr int kWords[19] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320,
                                       384, 448, 512, 640, 768, 896, 1024, 1152, 1280};
    std::vector<uint8_t> f(kWords[code / 2] * 2, fill);
    f[0] = 0x0B;
    f[1] = 0x77;
    f[4] = static_cast<uint8_t>(code);  // fscod 0
    f[5] = 0x40;                        // bsid 8
    // acmod 7 (3/2), cmixlev, surmixlev, lfeon 1.
    f[6] = static_cast<uint8_t>((7 << 5) | (0 << 3) | (0 << 1) | 1);
    return f;
}

TEST(Ac3Framer, FrameSizesComeFromEachHeader) {
    std::vector<uint8_t> stream = {0x12, 0x34, 0x56};  // junk before the first sync
    std::vector<int> starts;
    size_t payload = 0;
    for (int code : {28, 28, 10, 36, 28, 20}) {
        std::vector<uint8_t> f = Ac3Frame(code, static_cast<uint8_t>(code));
        starts.push_back(static_cast<int>(payload));
        payload += f.size();
        stream.insert(stream.end(), f.begin(), f.end());
    }
    MemorySupply supply(stream, false);
    CAc3Framer framer(supply);
    framer.Open(0, 0);
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(2048);
    size_t at = 0;
    int frames = 0;
    for (;;) {
        int n = framer.ReadPayload(buf.data(), 2013);
        if (n == 0) break;
        // Each frame start falling in this packet is counted, the first one
        // pointed to.
        int expected = 0, first = -1;
        for (int s : starts)
            if (s >= static_cast<int>(at) && s < static_cast<int>(at) + n) {
                if (first < 0) first = s - static_cast<int>(at);
                ++expected;
            }
        EXPECT_EQ(framer.FrameCount(), expected) << "packet at " << at;
        EXPECT_EQ(framer.FirstAccessUnit(), first < 0 ? 0 : first) << "packet at " << at;
        frames += expected;
        EXPECT_EQ(framer.NextTime(), static_cast<uint32_t>(frames) * 2880);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
        at += n;
    }
    EXPECT_EQ(framer.NextTime(), kEndOfStream);
    EXPECT_EQ(out, std::vector<uint8_t>(stream.begin() + 3, stream.end()));  // unchanged after the sync
    EXPECT_EQ(framer.ChannelCount(), 6);
}

// A source cut inside its last frame: the stream ends on the last whole
// frame, whatever the packet sizes.
TEST(Ac3Framer, ATornLastFrameIsDropped) {
    for (const int packet : {2013, 700, 4000}) {
        SCOPED_TRACE(packet);
        std::vector<uint8_t> stream;
        for (int i = 0; i < 4; ++i) {
            const std::vector<uint8_t> f = Ac3Frame(28, uint8_t(i + 1));
            stream.insert(stream.end(), f.begin(), f.end());
        }
        const size_t whole = stream.size();
        const std::vector<uint8_t> last = Ac3Frame(28, 9);
        stream.insert(stream.end(), last.begin(), last.begin() + long(last.size() / 2));
        MemorySupply supply(stream, false);
        CAc3Framer framer(supply);
        framer.Open(0, 0);
        std::vector<uint8_t> out, buf(4096);
        int frames = 0;
        for (int n; (n = framer.ReadPayload(buf.data(), packet)) > 0;) {
            out.insert(out.end(), buf.begin(), buf.begin() + n);
            frames += framer.FrameCount();
        }
        EXPECT_EQ(out, std::vector<uint8_t>(stream.begin(), stream.begin() + long(whole)));
        EXPECT_EQ(frames, 4);
    }
}

TEST(Ac3Framer, HeaderFields) {
    Ac3Header h = ParseAc3Header(Ac3Frame(28, 0).data());
    EXPECT_EQ(h.frameBytes, 1536);  // 448 kbit/s
    EXPECT_EQ(h.sampleRate, 48000);
    std::vector<uint8_t> f = Ac3Frame(2, 0);
    f[4] = 0x40 | 3;  // 44.1 kHz, 40 kbit/s, odd code: one word more
    EXPECT_EQ(ParseAc3Header(f.data()).frameBytes, 2 * (40 * 1000 * 1536 / 44100 / 16 + 1));
    f[6] = 2 << 5;  // 2/0 with dsurmod, no LFE
    EXPECT_EQ(ParseAc3Header(f.data()).channels, 2);
    f[0] = 0;
    EXPECT_EQ(ParseAc3Header(f.data()).frameBytes, 0);
}

TEST(Ac3Framer, NoSyncEndsTheStream) {
    MemorySupply supply(std::vector<uint8_t>(5000, 0x55), false);
    CAc3Framer framer(supply);
    framer.Open(0, 0);
    uint8_t buf[2048];
    EXPECT_EQ(framer.ReadPayload(buf, 2013), 0);
    EXPECT_EQ(framer.NextTime(), kEndOfStream);
}

// A Layer II frame header for a bit-rate index with the padding bit.
std::vector<uint8_t> MpaFrame(int rateIndex, bool padding) {
    int len = 3 * std::vector<int>{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}[rateIndex] +
              (padding ? 1 : 0);
    std::vector<uint8_t> f(len, 0x00);
    f[0] = 0xFF;
    f[1] = 0xFD;  // MPEG-1, Layer II, no CRC: still matched
    f[2] = static_cast<uint8_t>((rateIndex << 4) | (1 << 2) | (padding ? 2 : 0));
    f[3] = 0x00;
    return f;
}

TEST(MpaFramer, ScansHeadersAcrossPacketBoundaries) {
    std::vector<uint8_t> stream;
    std::vector<size_t> starts;
    for (auto [rate, pad] : std::vector<std::pair<int, bool>>{{14, false}, {14, false}, {9, true}, {3, false},
                                                               {14, false}, {1, true}, {14, false}}) {
        std::vector<uint8_t> f = MpaFrame(rate, pad);
        starts.push_back(stream.size());
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Packet sizes chosen so that headers are cut after 1, 2 and 3 bytes.
    for (int packet : {2, 1153, 1154, 1155, 500, 7}) {
        SCOPED_TRACE(packet);
        CMP2Encoder encoder;  // not read: the test scans the bytes itself
        CMpaFramer f(encoder);
        f.Open(10);
        size_t at = 0;
        int counted = 0;
        while (at < stream.size()) {
            int n = static_cast<int>(std::min<size_t>(packet, stream.size() - at));
            f.Scan(stream.data() + at, n);
            int expected = 0;
            for (size_t s : starts)
                if (s >= at && s < at + n) ++expected;
            EXPECT_EQ(f.FrameCount(), expected) << "at " << at;
            counted += f.FrameCount();
            at += n;
            EXPECT_EQ(f.NextTime(), 900u + 2160u * counted);
        }
        EXPECT_EQ(counted, 7);
        f.Scan(nullptr, 0);
        EXPECT_EQ(f.NextTime(), kEndOfStream);
    }
}

TEST(MpaFramer, RejectsHeadersThatAreNotLayerTwoAt48kHz) {
    std::vector<uint8_t> h = MpaFrame(14, false);
    EXPECT_EQ(CMpaFramer::FrameLength(h.data()), 1152);
    struct Bad {
        int byte;
        uint8_t value;
    };
    for (Bad b : {Bad{1, 0xFB}, Bad{1, 0xF5}, Bad{2, 0xE0}, Bad{2, 0x04}, Bad{2, 0xF4}, Bad{3, 0x02}}) {
        std::vector<uint8_t> x = h;
        x[b.byte] = b.value;
        EXPECT_EQ(CMpaFramer::FrameLength(x.data()), 0) << b.byte << " " << int(b.value);
    }
}

// Each packetizer heads its own packets: stream id, P-STD buffer, the
// sub-stream header of the payload just read, and its IFO attribute bytes.
TEST(Packetizers, HeadTheirPacketsAndDescribeTheirStream) {
    std::vector<uint8_t> buf(4096), head(8, 0xEE);

    MemorySupply pcm(Ramp(100000), true);
    CLpcmFramer lpcm(pcm);
    lpcm.Open(0, 0);
    ASSERT_EQ(lpcm.ReadPayload(buf.data(), 100), 100);
    ASSERT_EQ(lpcm.ReadPayload(buf.data(), 2010), 2010);  // frames from 220 on
    EXPECT_EQ(lpcm.StreamId(), 0xBD);
    EXPECT_EQ(lpcm.PstdBuffer(), 0x603A);
    EXPECT_TRUE(lpcm.PstdInEveryPacket());
    EXPECT_EQ(lpcm.DecoderBufferBytes(), 8192);
    ASSERT_EQ(lpcm.SubstreamHeaderBytes(), 7);
    lpcm.WriteSubstreamHeader(head.data());
    EXPECT_EQ(head, (std::vector<uint8_t>{0xA0, 6, 0x00, 224, 0x00, 0x01, 0x80, 0xEE}));
    EXPECT_EQ(lpcm.Attributes().bytes, (std::array<uint8_t, 8>{0x80, 0x01, 0, 0, 0, 0, 0, 0}));
    lpcm.SetMultichannel(true);  // a 5.1 source mixed down to stereo
    EXPECT_EQ(lpcm.Attributes().bytes, (std::array<uint8_t, 8>{0x82, 0x01, 0, 0, 0, 0, 0, 0x08}));

    std::vector<uint8_t> stream = {0x12, 0x34};
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t> f = Ac3Frame(28, uint8_t(i));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    MemorySupply ac3Bytes(stream, false);
    CAc3Framer ac3(ac3Bytes);
    ac3.Open(0, 0);
    ac3.SetSourceChannels(2);
    // The source's channels until a header has been read.
    EXPECT_EQ(ac3.Attributes().bytes, (std::array<uint8_t, 8>{0x00, 0xC1, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(ac3.ReadPayload(buf.data(), 1000), 1000);
    ASSERT_EQ(ac3.ReadPayload(buf.data(), 2013), 2013);  // the second frame starts at 536
    EXPECT_EQ(ac3.StreamId(), 0xBD);
    EXPECT_EQ(ac3.PstdBuffer(), 0x603A);
    EXPECT_FALSE(ac3.PstdInEveryPacket());
    EXPECT_EQ(ac3.DecoderBufferBytes(), 4096);
    ASSERT_EQ(ac3.SubstreamHeaderBytes(), 4);
    std::fill(head.begin(), head.end(), 0xEE);
    ac3.WriteSubstreamHeader(head.data());
    EXPECT_EQ(head, (std::vector<uint8_t>{0x80, 1, 0x02, 0x19, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(ac3.FrameBytes(stream.data() + 2, 8), 1536);
    EXPECT_EQ(ac3.FrameBytes(stream.data() + 2, 7), 0);
    ac3.SetSourceChannels(6);
    EXPECT_EQ(ac3.Attributes().bytes, (std::array<uint8_t, 8>{0x02, 0xC5, 0, 0, 0, 0, 0, 0x08}));

    CMP2Encoder encoder;
    CMpaFramer mpa(encoder);
    EXPECT_EQ(mpa.StreamId(), 0xC0);
    EXPECT_EQ(mpa.PstdBuffer(), 0x4020);
    EXPECT_FALSE(mpa.PstdInEveryPacket());
    EXPECT_EQ(mpa.SubstreamHeaderBytes(), 0);
    EXPECT_EQ(mpa.Attributes().bytes, (std::array<uint8_t, 8>{0x40, 0x01, 0, 0, 0, 0, 0, 0}));
    const std::vector<uint8_t> frame = MpaFrame(14, false);
    EXPECT_EQ(mpa.FrameBytes(frame.data(), 4), 1152);
    EXPECT_EQ(mpa.FrameBytes(frame.data(), 3), 0);
}

// A sound that starts after the first picture is stamped that much later; one
// that starts before loses what comes before the first picture: PCM to the
// sample, AC-3 in whole frames (those mostly before it), the rest stamped
// where it belongs.
TEST(CodedAudio, PutsTheSoundOnThePicturesClock) {
    struct Case {
        const char* name;
        bool ac3;
        int64_t start;        // 100 ns on the pictures' clock
        size_t firstByte;     // of the source, the first handed out
        uint32_t firstTime;   // 90 kHz
    };
    const Case cases[] = {
        {"PCM a second late", false, 10000000, 0, 90000},
        {"PCM 10 ms early", false, -100000, 1920, 0},
        {"AC-3 on time", true, 0, 0, 0},
        // A frame goes when most of it lies before the first picture; the
        // sound then starts where it belongs or up to half a frame later.
        {"AC-3 480 ticks early (an encoder's priming): kept", true, -53334, 0, 0},
        {"AC-3 4000 ticks early: one frame goes", true, -444445, 1536, 0},
        {"AC-3 5000 ticks early: two frames go", true, -555556, 2 * 1536, 2 * 2880 - 5000},
    };
    std::vector<uint8_t> ac3Stream;
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint8_t> f = Ac3Frame(28, uint8_t(0x20 + i));
        ac3Stream.insert(ac3Stream.end(), f.begin(), f.end());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> source = c.ac3 ? ac3Stream : Ramp(40000);
        MemorySupply bytes(source, !c.ac3);
        test::TestSound sound(bytes, c.ac3, 2, c.start);
        CCodedAudio audio(sound, false);
        ASSERT_TRUE(audio.Open(0));
        EXPECT_EQ(audio.StreamKind(), c.ac3 ? AudioKind::kAc3 : AudioKind::kLpcm);
        EXPECT_EQ(audio.NextTime(), c.firstTime);
        EXPECT_EQ(audio.NextPts(), c.firstTime);
        std::vector<uint8_t> buf(2048);
        ASSERT_EQ(audio.ReadCoded(buf.data(), 2000), 2000);
        std::vector<uint8_t> expected(source.begin() + long(c.firstByte), source.begin() + long(c.firstByte) + 2000);
        if (!c.ac3) SwapSampleBytes(expected.data(), 2000);
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 2000), expected);
        EXPECT_EQ(audio.Packetizer().FirstAccessUnit(), 0);
        const uint32_t ticks = audio.Packetizer().FrameTicks();
        // One AC-3 frame starts in the packet; LPCM frames of 320 bytes: 7.
        EXPECT_EQ(audio.NextTime(), c.firstTime + (c.ac3 ? 2 : 7) * ticks);
    }
}

}  // namespace
}  // namespace lumivale
