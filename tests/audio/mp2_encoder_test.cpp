/*
 * Tests the Layer II encoder and the coded-audio paths built on it. Synthetic stereo PCM comes
 * from a MemorySupply or from a CSampleBuffer queue that another thread fills, and each test
 * drains ReadCoded until it returns 0. The checks cover frame headers and CRCs, how reads are cut
 * at batch ends, how a short tail ends, coding ahead on a thread, and failure reporting. The
 * filterbank and FFT kernels are checked against direct formulas and scalar against SSE2.
 * CCodedAudio time stamps are checked for Layer II and LPCM. Each test calls Start before reading
 * and sets any kernels before Start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "audio/coded_audio.h"
#include "audio/mp2_encoder.h"
#include "audio/mp2_filterbank.h"
#include "audio/mp2_psycho.h"
#include "audio/mp2_tables.h"
#include "core/media_time.h"
#include "core/sample_buffer.h"
#include "tests/audio/memory_supply.h"
#include "tests/audio/test_sound.h"

namespace lumivale {
namespace {

using test::MemorySupply;

// Stereo 48 kHz PCM: a tone on the left, noise on the right.
std::vector<uint8_t> TestPcm(int sampleFrames, double amplitude = 0.4) {
    // Four bytes per sample frame, left then right, each a 16-bit sample copied in host byte
    // order. The fixed seed makes the noise, and so every coded stream, the same on each run.
    std::vector<uint8_t> pcm(static_cast<size_t>(sampleFrames) * 4);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-amplitude, amplitude);
    for (int i = 0; i < sampleFrames; ++i) {
        // A 440 Hz tone at 48 kHz; an amplitude of 0.4 peaks near 13107.
        int16_t l = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 440.0 * i / 48000)));
        int16_t r = static_cast<int16_t>(std::lround(noise(rng) * 32767));
        std::memcpy(&pcm[4 * static_cast<size_t>(i)], &l, 2);
        std::memcpy(&pcm[4 * static_cast<size_t>(i) + 2], &r, 2);
    }
    return pcm;
}

// Reads of 2010 bytes into a 3000-byte buffer; a return of 0 is taken as the end of the stream.
std::vector<uint8_t> EncodeAll(CMP2Encoder& enc) {
    std::vector<uint8_t> out, buf(3000);
    for (;;) {
        int n = enc.ReadCoded(buf.data(), 2010);
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

// CRC-16 of a Layer II frame as a decoder checks it: header bits 16..31, then
// the allocation and selection fields (their length read back from the frame).
bool CrcMatches(const uint8_t* f) {
    // Bit 48 is the first bit after the 4-byte header and the 2-byte CRC; get reads n bits most
    // significant first and advances bit.
    int bit = 48, protectedBits = 0;
    auto get = [&](int n) {
        int v = 0;
        for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((f[bit >> 3] >> (7 - (bit & 7))) & 1);
        return v;
    };
    // The allocation fields are read for both channels of every sub-band in turn. Then a 2-bit
    // selection field is read for each nonzero allocation, which gives the length of the
    // CRC-protected span.
    int alloc[2][mp2::kSbLimit];
    for (int sb = 0; sb < mp2::kSbLimit; ++sb)
        for (int c = 0; c < 2; ++c) alloc[c][sb] = get(mp2::kAllocBits[sb]);
    for (int sb = 0; sb < mp2::kSbLimit; ++sb)
        for (int c = 0; c < 2; ++c)
            if (alloc[c][sb]) get(2);
    protectedBits = bit - 48;
    // CRC-16 with polynomial 0x8005 and start value 0xFFFF, fed one bit at a time and compared
    // with bytes 4 and 5 read big-endian.
    uint16_t crc = 0xFFFF;
    auto feed = [&](int from, int n) {
        for (int i = from; i < from + n; ++i) {
            int b = (f[i >> 3] >> (7 - (i & 7))) & 1;
            bool top = crc >> 15;
            crc = static_cast<uint16_t>(crc << 1);
            if (top != static_cast<bool>(b)) crc ^= 0x8005;
        }
    };
    // Header bits 16..31 are bytes 2 and 3, so the sync word is left out of the CRC.
    feed(16, 16);
    feed(48, protectedBits);
    return crc == ((f[4] << 8) | f[5]);
}

// With FF FC E4 00, the protection bit is clear, so a CRC follows. E4 is bit-rate index 14 at 48
// kHz with no padding: 144 * 384000 / 48000 = 1152 bytes per frame.
TEST(MP2Encoder, EveryFrameIsAFixedHeaderOf1152BytesWithItsCrc) {
    MemorySupply supply(TestPcm(1152 * 20), true);
    CMP2Encoder enc;
    ASSERT_TRUE(enc.Start(2, &supply));
    std::vector<uint8_t> out = EncodeAll(enc);
    // Twenty frames of 1152 samples give exactly 20 frames of 1152 bytes; nothing is padded.
    ASSERT_EQ(out.size(), 20u * 1152);
    for (size_t at = 0; at < out.size(); at += 1152) {
        ASSERT_EQ(out[at], 0xFF);
        ASSERT_EQ(out[at + 1], 0xFC);
        ASSERT_EQ(out[at + 2], 0xE4);
        ASSERT_EQ(out[at + 3], 0x00);
        ASSERT_TRUE(CrcMatches(&out[at])) << "frame " << at / 1152;
    }
    EXPECT_FALSE(enc.Failed());
}

// Twelve frames give 13824 bytes, under 14336, and thirteen give 14976, which reaches it, so the
// first batch is 13 frames.
TEST(MP2Encoder, ReadsAreServedFromOneBatch) {
    MemorySupply supply(TestPcm(1152 * 30), true);
    CMP2Encoder enc;
    ASSERT_TRUE(enc.Start(2, &supply));
    std::vector<uint8_t> buf(20000);
    // The first read codes a batch of 13 frames (until 14 336 bytes are
    // coded); reads then drain it to its end before any more is coded.
    EXPECT_EQ(enc.ReadCoded(buf.data(), 2010), 2010);
    EXPECT_EQ(enc.FramesCoded(), 13);
    int total = 2010;
    // 14976 = 7 * 2010 + 906, so the eighth read returns only 906 bytes rather than running into
    // the next batch.
    while (total < 13 * 1152) {
        int n = enc.ReadCoded(buf.data(), 2010);
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_EQ(total, 13 * 1152);  // the last read was cut at the batch end
    EXPECT_EQ(enc.FramesCoded(), 13);
    // A read with room for 20000 bytes still gets only the 14976 bytes of the second batch.
    EXPECT_EQ(enc.ReadCoded(buf.data(), 20000), 13 * 1152);
    EXPECT_EQ(enc.FramesCoded(), 26);
}

TEST(MP2Encoder, HowTheLastPartialFrameEnds) {
    // 1000 sample frames into the fourth frame.
    std::vector<uint8_t> pcm = TestPcm(1152 * 3 + 1000);
    {
        // A whole-only supply returns 0 when fewer bytes remain than were asked for, so the last
        // 1000 sample frames never reach the encoder.
        MemorySupply media(pcm, true);  // whole requests only: the tail is dropped
        CMP2Encoder enc;
        ASSERT_TRUE(enc.Start(2, &media));
        EXPECT_EQ(EncodeAll(enc).size(), 3u * 1152);
    }
    {
        MemorySupply mixer(pcm, false);  // a short last read: padded with silence
        CMP2Encoder enc;
        ASSERT_TRUE(enc.Start(2, &mixer));
        EXPECT_EQ(EncodeAll(enc).size(), 4u * 1152);
    }
    {
        // With no input at all, the first read returns 0 and the encoder reports that its input
        // has ended.
        MemorySupply empty({}, false);
        CMP2Encoder enc;
        ASSERT_TRUE(enc.Start(2, &empty));
        uint8_t b[16];
        EXPECT_EQ(enc.ReadCoded(b, 16), 0);
        EXPECT_TRUE(enc.InputEnded());
    }
}

// Coding ahead on a thread hands out the same bytes in reads of the same
// sizes (each cut at its batch's end) as coding in the reader; an encoder
// dropped while its thread codes, or while the thread waits for room, stops
// it.
TEST(MP2Encoder, CodingAheadGivesTheSameReadsAndStopsWhenDropped) {
    // The 500 trailing sample frames are dropped by the whole-only supply, which is why both runs
    // count exactly 300 frames.
    const std::vector<uint8_t> pcm = TestPcm(1152 * 300 + 500);
    std::vector<int> sizes[2];
    std::vector<uint8_t> bytes[2];
    // Pass 0 codes inside ReadCoded, and pass 1 starts the coding thread first; the read sizes and
    // the bytes must match between the two passes.
    for (int ahead = 0; ahead < 2; ++ahead) {
        MemorySupply supply(pcm, true);
        CMP2Encoder enc;
        ASSERT_TRUE(enc.Start(2, &supply));
        if (ahead) enc.CodeAhead();
        std::vector<uint8_t> buf(4096);
        for (int n; (n = enc.ReadCoded(buf.data(), 4000)) > 0;) {
            sizes[ahead].push_back(n);
            bytes[ahead].insert(bytes[ahead].end(), buf.begin(), buf.begin() + n);
        }
        EXPECT_TRUE(enc.InputEnded());
        EXPECT_FALSE(enc.Failed());
        EXPECT_EQ(enc.FramesCoded(), 300);
        EXPECT_EQ(enc.ReadCoded(buf.data(), 4000), 0);
    }
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(bytes[1], bytes[0]);

    // Each encoder goes out of scope with its thread still running: mid-batch after one read, or
    // blocked on a full ring after three reads and a 50 ms wait. The test only finishes if
    // destruction stops that thread.
    for (int reads : {1, 3}) {
        MemorySupply supply(pcm, true);
        CMP2Encoder enc;
        ASSERT_TRUE(enc.Start(2, &supply));
        enc.CodeAhead();
        std::vector<uint8_t> buf(4096);
        for (int i = 0; i < reads; ++i) EXPECT_GT(enc.ReadCoded(buf.data(), 4000), 0);
        if (reads == 3) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the ring fills
    }
}

// Six channels are refused. Start returns 0, the error text names the channels, and later reads
// return 0.
TEST(MP2Encoder, FailureIsReportedNotFatal) {
    MemorySupply supply(TestPcm(1152), true);
    CMP2Encoder enc;
    EXPECT_EQ(enc.Start(6, &supply), 0);
    EXPECT_TRUE(enc.Failed());
    EXPECT_NE(enc.ErrorText().find("channels"), std::string::npos);
    uint8_t b[16];
    EXPECT_EQ(enc.ReadCoded(b, 16), 0);
}

// The reference shifts X by 32 per block, newest sample in X[0]. It windows 8 taps into Y and
// applies the cos((2k+1)(i-16)π/64) matrix.
TEST(MP2Filterbank, MatchesTheStandardsDirectFormAndTheVectorVersionMatchesThePlainOne) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> in(512 + 32 * 40);
    for (float& v : in) v = u(rng);
    // Annex C as written: X shifted by 32, newest sample in X[0].
    double X[512] = {};
    for (int block = 0; block < 40; ++block) {
        for (int i = 511; i >= 32; --i) X[i] = X[i - 32];
        for (int i = 31; i >= 0; --i) X[i] = in[32 * block + (31 - i)];
        if (block < 16) continue;  // X is full from here on
        double Y[64] = {};
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 8; ++j) Y[i] += mp2::kAnalysisWindow[i + 64 * j] * X[i + 64 * j];
        // The kernels take the 512 samples oldest first. At block 16 this points at in[32], and
        // the window runs to in[543], the newest sample.
        const float* window = &in[32 * block + 31 - 511];
        float plain[32], vec[32];
        mp2::AnalyzeScalar(window, plain);
        mp2::AnalyzeSse2(window, vec);
        for (int k = 0; k < 32; ++k) {
            double s = 0;
            for (int i = 0; i < 64; ++i) s += std::cos((2 * k + 1) * (i - 16) * M_PI / 64) * Y[i];
            ASSERT_NEAR(plain[k], s, 2e-6) << "block " << block << " sub-band " << k;
            // Exact equality: the SSE2 kernel must reproduce the scalar one to the bit, not just
            // within tolerance.
            ASSERT_EQ(plain[k], vec[k]) << "block " << block << " sub-band " << k;
        }
    }
}

// Every seventh spectral line is checked against a direct DFT within 2e-3. All lines must be
// bit-identical between the scalar and SSE2 FFTs.
TEST(MP2Psycho, SpectrumMatchesADirectTransformAndTheVectorFftMatchesThePlainOne) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> in(mp2::kFftSize);
    for (float& v : in) v = u(rng);
    std::vector<std::complex<float>> plain(mp2::kLines), vec(mp2::kLines);
    mp2::RealFft1024(in.data(), plain.data(), mp2::Fft512Scalar);
    mp2::RealFft1024(in.data(), vec.data(), mp2::Fft512Sse2);
    for (int k = 0; k < mp2::kLines; k += 7) {
        std::complex<double> x = 0;
        for (int n = 0; n < mp2::kFftSize; ++n) x += double(in[n]) * std::polar(1.0, -2 * M_PI * k * n / mp2::kFftSize);
        ASSERT_NEAR(plain[k].real(), x.real(), 2e-3) << "line " << k;
        ASSERT_NEAR(plain[k].imag(), x.imag(), 2e-3) << "line " << k;
    }
    for (int k = 0; k < mp2::kLines; ++k) ASSERT_EQ(plain[k], vec[k]) << "line " << k;
}

// Both kernel pairs must give the same bytes for the whole stream.
TEST(MP2Encoder, PlainAndVectorKernelsGiveTheSameStream) {
    std::vector<uint8_t> pcm = TestPcm(1152 * 8);
    std::vector<uint8_t> streams[2];
    mp2::AnalyzeFn kernels[2] = {mp2::AnalyzeScalar, mp2::AnalyzeSse2};
    mp2::FftFn ffts[2] = {mp2::Fft512Scalar, mp2::Fft512Sse2};
    for (int k = 0; k < 2; ++k) {
        MemorySupply supply(pcm, true);
        CMP2Encoder enc;
        enc.SetAnalyzeKernel(kernels[k]);
        enc.SetFftKernel(ffts[k]);
        ASSERT_TRUE(enc.Start(2, &supply));
        streams[k] = EncodeAll(enc);
    }
    EXPECT_EQ(streams[0], streams[1]);
}

// Open(100) gives a first PTS of 9000, which is 100 ms at 90 kHz. Each frame of 1152 samples at 48
// kHz adds 1152 * 90000 / 48000 = 2160 ticks.
TEST(CodedAudio, LayerTwoTimeStampsAdvanceByAFramePerHeader) {
    MemorySupply supply(TestPcm(1152 * 5), true);
    test::TestSound sound(supply);
    CCodedAudio audio(sound, true);
    ASSERT_TRUE(audio.Open(100));
    EXPECT_EQ(audio.StreamKind(), AudioKind::kMpeg);
    EXPECT_EQ(audio.NextPts(), 9000u);
    std::vector<uint8_t> buf(2048);
    int frames = 0;
    for (;;) {
        int n = audio.ReadCoded(buf.data(), 2000);
        if (n == 0) break;
        frames += audio.Packetizer().FrameCount();
        EXPECT_EQ(audio.NextPts(), 9000u + 2160u * frames);
    }
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(audio.NextPts(), kEndOfStream);
}

// Layer II coded ahead from a decoder's queue, filled by another thread:
// the same stream and time stamps as coded in the reader.
TEST(CodedAudio, LayerTwoCodedAheadFromAQueueFilledByAnotherThread) {
    // The producer writes 4608 bytes at a time, which is 1152 sample frames, so each write carries
    // one Layer II frame of input.
    const std::vector<uint8_t> pcm = TestPcm(1152 * 60);
    std::vector<uint8_t> out[2];
    std::vector<uint32_t> times[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
        CSampleBuffer queue;
        ASSERT_TRUE(queue.Init());
        std::thread producer([&] {
            for (size_t at = 0; at < pcm.size(); at += 4608) queue.Write(4608, pcm.data() + at);
            queue.SetEnd();
        });
        CSampleBufferSupply supply(queue);
        test::TestSound sound(supply);
        // The third argument chooses coding ahead, so pass 1 differs from pass 0 only in that
        // choice.
        CCodedAudio audio(sound, true, ahead == 1);
        ASSERT_TRUE(audio.Open(0));
        std::vector<uint8_t> buf(2048);
        for (int n; (n = audio.ReadCoded(buf.data(), 2010)) > 0;) {
            out[ahead].insert(out[ahead].end(), buf.begin(), buf.begin() + n);
            // NextPts is recorded after every read, so the time stamps are compared read by read
            // and not just at the end.
            times[ahead].push_back(audio.NextPts());
        }
        producer.join();
    }
    EXPECT_EQ(out[0].size(), 60u * 1152);
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(times[1], times[0]);
}

// 2000 sample frames are 8000 bytes. LPCM frames are 320 bytes, or 80 sample frames, which is 150
// ticks each.
TEST(CodedAudio, LpcmPathReportsItsFraming) {
    MemorySupply supply(TestPcm(2000), true);
    test::TestSound sound(supply);
    CCodedAudio audio(sound, false);
    EXPECT_EQ(audio.StreamKind(), AudioKind::kNone);  // not opened yet
    ASSERT_TRUE(audio.Open(0));
    EXPECT_EQ(audio.StreamKind(), AudioKind::kLpcm);
    std::vector<uint8_t> buf(2048);
    // The 2006 bytes hold frame starts at 0, 320, ..., 1920, which is 7 starts and 7 * 150 ticks.
    EXPECT_EQ(audio.ReadCoded(buf.data(), 2013), 2006);
    EXPECT_EQ(audio.Packetizer().FrameCount(), 7);
    EXPECT_EQ(audio.NextTime(), 7u * 150);
}

// 10000 sample frames are 40000 bytes, written 1000 bytes at a time by the producer thread.
TEST(CodedAudio, LpcmFromAQueueFilledByAnotherThread) {
    CSampleBuffer queue;
    ASSERT_TRUE(queue.Init());
    std::vector<uint8_t> pcm = TestPcm(10000);
    std::thread producer([&] {
        for (size_t at = 0; at < pcm.size(); at += 1000) queue.Write(1000, pcm.data() + at);
        queue.SetEnd();
    });
    CSampleBufferSupply supply(queue);
    test::TestSound sound(supply);
    CCodedAudio audio(sound, false);
    ASSERT_TRUE(audio.Open(0));
    std::vector<uint8_t> out, buf(2048);
    int frames = 0;
    for (;;) {
        int n = audio.ReadCoded(buf.data(), 2010);
        if (n == 0) break;
        EXPECT_EQ(n, 2010);
        frames += audio.Packetizer().FrameCount();
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    producer.join();
    // 19 * 2010 = 38190, which leaves 1810 bytes that cannot fill a packet of 2010.
    ASSERT_EQ(out.size(), 19u * 2010);  // the last 1810 bytes do not fill a packet
    // Each 16-bit sample comes out with its two bytes swapped relative to the input.
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], pcm[i + 1]);
        ASSERT_EQ(out[i + 1], pcm[i]);
    }
    // Frame starts at multiples of 320 up to 38080 lie below 38190, which is 120 starts, the same
    // as the rounded-up quotient.
    EXPECT_EQ(frames, (19 * 2010 + 319) / 320);
    EXPECT_EQ(audio.NextPts(), kEndOfStream);
}

}  // namespace
}  // namespace lumivale
