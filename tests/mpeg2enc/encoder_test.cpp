#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "core/dvd_params.h"
#include "core/media_time.h"
#include "core/video.h"
#include "mpeg2enc/encoder.h"
#include "mpeg2enc/motion_search.h"
#include "picture/pixel_convert.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

// Pictures handed to the encoder directly: the steps only CEncodedVideo
// drives (preparing, describing, running, stopping) have nothing to do.
class CEncoderOnlyPictures : public CPictureSource {
public:
    int Prepare(const CDVDParams&) override { return 1; }
    PictureDescription Describe(double) override { return PictureDescription{}; }
    int Run(const EncoderAssist&) override { return 1; }
    void Stop() override {}
    uint32_t TimeOffset() const override { return 0; }
};

// Textured pictures that move by (dx, dy) pixels per picture; `flipped`
// delivers them upside down.
class CTestPictures : public CEncoderOnlyPictures {
public:
    CTestPictures(int count, int dx = 2, int dy = 1, bool flipped = false)
        : count_(count), dx_(dx), dy_(dy), flipped_(flipped) {}
    int NextPicture(CYUV420Image& p) override {
        if (index_ >= count_) return 0;
        const int t = index_++;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int u = x + dx_ * t, v = y + dy_ * t;
                p.Y[y * p.lumaStride + x] = uint8_t(((u * 7) ^ (v * 5)) % 200 + ((u / 8 + v / 8) % 2) * 40);
            }
        for (int y = 0; y < p.height / 2; ++y)
            for (int x = 0; x < p.width / 2; ++x) {
                p.Cb[y * p.chromaStride + x] = uint8_t(128 + ((x + dx_ * t / 2) % 32) - 16);
                p.Cr[y * p.chromaStride + x] = uint8_t(128 + ((y + dy_ * t / 2) % 16) - 8);
            }
        if (flipped_) FlipVertical(p);
        return 1;
    }

private:
    int count_, dx_, dy_;
    bool flipped_;
    int index_ = 0;
};

CDVDParams SmallParams(double bitRate = 1500000) {
    CDVDParams p;
    p.width = 176;
    p.height = 144;
    p.videoBitRate = bitRate;
    p.intraMatrix = "Default";
    return p;
}

std::vector<uint8_t> EncodeAll(CEncoder& enc, int readSize = 1 << 22) {
    std::vector<uint8_t> out, buf(static_cast<size_t>(readSize));
    for (int n; (n = enc.Read(buf.data(), readSize)) > 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

struct StartCode {
    size_t pos;
    uint8_t code;
};
std::vector<StartCode> StartCodes(const std::vector<uint8_t>& s) {
    std::vector<StartCode> r;
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) r.push_back({i, s[i + 3]});
    return r;
}

class CBitReader {
public:
    CBitReader(const uint8_t* p) : p_(p) {}
    uint32_t Get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_) v = v << 1 | ((p_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
        return v;
    }

private:
    const uint8_t* p_;
    size_t pos_ = 0;
};

TEST(Encoder, ReadHandsOutGroupsUnderThe16ByteRuleWithTimeStamps) {
    // The groups' sizes, from reads larger than any group.
    CTestPictures src0(20);
    CEncoder ref;
    ASSERT_TRUE(ref.InitFromParams(SmallParams()));
    ref.SetPictureSource(&src0);
    ASSERT_TRUE(ref.Start());
    std::vector<uint8_t> stream, buf(1 << 22);
    std::vector<int> groups;
    for (int n; (n = ref.Read(buf.data(), 1 << 22)) > 0;) {
        groups.push_back(n);
        stream.insert(stream.end(), buf.begin(), buf.begin() + n);
    }
    ASSERT_EQ(groups.size(), 2u);  // 18 + 2 pictures (NTSC)

    // Picture starts inside each group and their places in display order
    // (temporal_reference), for the time stamps.
    std::vector<std::vector<size_t>> pictureStarts(2);
    std::vector<std::vector<int>> shown(2);
    for (const auto& sc : StartCodes(stream))
        if (sc.code == 0x00) {
            const int g = sc.pos < size_t(groups[0]) ? 0 : 1;
            pictureStarts[size_t(g)].push_back(sc.pos - (g ? size_t(groups[0]) : 0));
            shown[size_t(g)].push_back(int(CBitReader(&stream[sc.pos + 4]).Get(10)));
        }
    pictureStarts[0][0] = pictureStarts[1][0] = 0;  // an I picture starts with its sequence header
    ASSERT_EQ(pictureStarts[0].size(), 18u);
    ASSERT_EQ(pictureStarts[1].size(), 2u);
    EXPECT_FALSE(std::is_sorted(shown[0].begin(), shown[0].end())) << "B pictures reorder";

    for (int size : {2000, 2048, 333, 17}) {
        CTestPictures src(20);
        CEncoder enc;
        ASSERT_TRUE(enc.InitFromParams(SmallParams()));
        enc.SetPictureSource(&src);
        ASSERT_TRUE(enc.Start());
        EXPECT_EQ(enc.NextDts(), 0u);
        EXPECT_EQ(enc.NextPts(), 3003u);
        std::vector<uint8_t> got;
        for (int g = 0; g < 2; ++g) {
            int left = groups[size_t(g)];
            size_t pos = 0;
            while (left > 0) {
                const int want = CodedCopyLength(left, size);
                const int n = enc.Read(buf.data(), size);
                ASSERT_EQ(n, want) << "size " << size << " group " << g << " left " << left;
                got.insert(got.end(), buf.begin(), buf.begin() + n);
                left -= n;
                pos += size_t(n);
                if (g == 1 && left == 0) break;  // the end: checked below
                // The next picture to begin: decoded at its coded place,
                // shown one period after its display place; past the
                // group's end, the next group's I picture.
                int k = 0;
                for (size_t s : pictureStarts[size_t(g)]) k += s <= pos ? 1 : 0;
                const int first = g * 18;
                const auto& order = shown[size_t(g)];
                const int display = k < int(order.size()) ? order[size_t(k)] : k;
                ASSERT_EQ(enc.NextDts(), uint32_t((first + k) * 1001.0 * 90000 / 30000)) << pos;
                ASSERT_EQ(enc.NextPts(), uint32_t((first + display + 1) * 1001.0 * 90000 / 30000)) << pos;
                // A B picture is shown as it is decoded, a reference later.
                if (k < int(order.size()) && k > 0) {
                    EXPECT_GE(display + 1, k);
                }
                EXPECT_EQ(enc.IsGroupDrained(), left == 0);
            }
        }
        EXPECT_EQ(got, stream) << "size " << size;
        EXPECT_EQ(enc.NextDts(), kEndOfStream);
        EXPECT_EQ(enc.NextPts(), kEndOfStream);
        EXPECT_EQ(enc.Read(buf.data(), size), 0);
        EXPECT_EQ(enc.NextDts(), kEndOfStream);
    }
}

TEST(Encoder, EmptySourceEndsAtTheFirstRead) {
    CTestPictures none(0);
    CEncoder enc;
    ASSERT_TRUE(enc.InitFromParams(SmallParams()));
    enc.SetPictureSource(&none);
    ASSERT_TRUE(enc.Start());
    uint8_t buf[2048];
    EXPECT_EQ(enc.Read(buf, 2048), 0);
    EXPECT_EQ(enc.NextDts(), kEndOfStream);
    EXPECT_EQ(enc.NextPts(), kEndOfStream);
}

// A group in coded order: its I picture first, each B picture (at most
// `bFrames` in a row) shown between the two references coded before it, the
// last reference shown last; display places 0..n-1 each once.
void ExpectGroupOrder(const std::vector<std::pair<int, int>>& group, int bFrames) {
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(group[0], std::make_pair(0, 1)) << "the group starts with its I picture";
    std::vector<int> seen(group.size(), 0);
    int past = -1, future = -1, run = 0;
    for (const auto& [tr, type] : group) {
        ASSERT_GE(tr, 0);
        ASSERT_LT(tr, int(group.size()));
        ++seen[size_t(tr)];
        if (type == 3) {
            EXPECT_GT(tr, past);
            EXPECT_LT(tr, future);
            EXPECT_LE(++run, bFrames);
        } else {
            EXPECT_GT(tr, future);
            run = 0;
            past = future;
            future = tr;
        }
    }
    const int lastShownReference = future;
    EXPECT_EQ(lastShownReference, int(group.size()) - 1) << "a closed group ends on a reference picture";
    for (int n : seen) EXPECT_EQ(n, 1);
}

TEST(Encoder, HeadersCarryTheFixedFieldsAndEveryGroupIsClosed) {
    for (auto [gop, bFrames] : {std::pair{15, 0}, {1, 2}, {15, 2}, {15, 1}, {4, 2}}) {
        SCOPED_TRACE(std::to_string(gop) + " pictures, " + std::to_string(bFrames) + " B");
        CDVDParams p = SmallParams(20000000);  // the announced rate ignores the target
        SetTvFormat(p, 0, 1, 1);               // PAL 16:9
        p.width = 176;
        p.height = 144;
        CTestPictures src(17);
        CEncoder enc;
        ASSERT_TRUE(enc.InitFromParams(p));
        EXPECT_EQ(enc.GopLength(), 15);  // PAL
        EXPECT_EQ(enc.BFrames(), 2);
        enc.SetGopLength(gop);
        enc.SetBFrames(bFrames);
        enc.SetPictureSource(&src);
        enc.Start();
        const auto s = EncodeAll(enc);
        int sequences = 0, gops = 0, pictures = 0, iPictures = 0, bPictures = 0;
        std::vector<std::vector<std::pair<int, int>>> groups;
        for (const auto& sc : StartCodes(s)) {
            CBitReader r(&s[sc.pos + 4]);
            if (sc.code == 0xB3) {
                ++sequences;
                EXPECT_EQ(r.Get(12), 176u);
                EXPECT_EQ(r.Get(12), 144u);
                EXPECT_EQ(r.Get(4), 3u);    // 16:9
                EXPECT_EQ(r.Get(4), 3u);    // 25 Hz
                EXPECT_EQ(r.Get(18), 20500u);
                EXPECT_EQ(r.Get(1), 1u);
                EXPECT_EQ(r.Get(10), 112u);
                EXPECT_EQ(r.Get(1), 0u);
                EXPECT_EQ(r.Get(1), 0u);  // intra matrix "Default"
                EXPECT_EQ(r.Get(1), 1u);  // the record's non-intra matrix is loaded
                EXPECT_EQ(r.Get(8), 16u); // its first value in zigzag order
            } else if (sc.code == 0xB5) {
                const uint32_t id = r.Get(4);
                if (id == 1) {
                    EXPECT_EQ(r.Get(8), 0x48u);
                } else if (id == 2) {
                    EXPECT_EQ(r.Get(3), 1u);  // PAL
                }
            } else if (sc.code == 0xB8) {
                const uint32_t tc = r.Get(25);
                EXPECT_EQ(tc, CEncoder::TimeCode(pictures, 25.0));
                EXPECT_EQ(r.Get(1), 1u);  // closed_gop
                EXPECT_EQ(r.Get(1), 0u);
                ++gops;
                groups.emplace_back();
            } else if (sc.code == 0x00) {
                const int tr = int(r.Get(10));
                const int type = int(r.Get(3));
                EXPECT_EQ(r.Get(16), 0xFFFFu);
                ASSERT_FALSE(groups.empty());
                groups.back().emplace_back(tr, type);
                iPictures += type == 1;
                bPictures += type == 3;
                ++pictures;
            }
        }
        EXPECT_EQ(pictures, 17);
        EXPECT_EQ(iPictures, (17 + gop - 1) / gop);
        EXPECT_EQ(sequences, iPictures);
        EXPECT_EQ(gops, iPictures);
        for (size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(int(groups[g].size()), std::min(gop, 17 - gop * int(g)));
            ExpectGroupOrder(groups[g], bFrames);
        }
        if (bFrames == 0 || gop == 1) {
            EXPECT_EQ(bPictures, 0);
        }
        if (bFrames == 2 && gop == 15) {
            EXPECT_EQ(bPictures, 9);  // IBBPBBPBBPBBPBP + IP
        }
    }
}

// Plain and vector kernels, one and two threads, and two encoders working in
// turn in one process all give the same bytes.
TEST(Encoder, StreamsAreIdenticalAcrossKernelsThreadsAndInstances) {
    auto encode = [](bool plain, int threads) {
        CTestPictures src(18, 3, -2);
        CEncoder enc;
        EXPECT_TRUE(enc.InitFromParams(SmallParams()));
        if (plain) enc.SetPrimitives(PlainPrimitives());
        enc.SetThreads(threads);
        enc.SetPictureSource(&src);
        enc.Start();
        return EncodeAll(enc);
    };
    const auto a = encode(false, 1);
    ASSERT_GT(a.size(), 1000u);
    EXPECT_EQ(encode(true, 1), a);
    EXPECT_EQ(encode(false, 2), a);

    // Another thread assisting all the time (as a slide show's composer does
    // when it waits for room) takes slices beside the encoder's threads.
    for (int threads : {1, 2}) {
        CTestPictures src(18, 3, -2);
        CEncoder enc;
        ASSERT_TRUE(enc.InitFromParams(SmallParams()));
        enc.SetThreads(threads);
        enc.SetPictureSource(&src);
        std::atomic<int> signals{0};
        enc.SetAssistSignal([&] { ++signals; });
        enc.Start();
        std::atomic<bool> done{false};
        std::thread assistant([&] {
            while (!done) enc.Assist();
        });
        const auto assisted = EncodeAll(enc);
        done = true;
        assistant.join();
        EXPECT_EQ(assisted, a) << threads << " thread(s)";
        EXPECT_EQ(signals.load(), 18) << "one signal per picture";
    }

    CTestPictures s1(18, 3, -2), s2(18, 3, -2);
    CEncoder e1, e2;
    ASSERT_TRUE(e1.InitFromParams(SmallParams()));
    ASSERT_TRUE(e2.InitFromParams(SmallParams()));
    e1.SetPictureSource(&s1);
    e2.SetPictureSource(&s2);
    e1.Start();
    e2.Start();
    std::vector<uint8_t> o1, o2, buf(2048);
    for (bool more = true; more;) {
        more = false;
        for (auto [e, o] : {std::pair{&e1, &o1}, {&e2, &o2}}) {
            const int n = e->Read(buf.data(), 2048);
            o->insert(o->end(), buf.begin(), buf.begin() + n);
            more |= n > 0;
        }
    }
    EXPECT_EQ(o1, a);
    EXPECT_EQ(o2, a);
}

// Each P picture announces the smallest f_code that holds its vectors:
// small motion codes its vectors without residual bits.
TEST(Encoder, PPicturesCarryTheSmallestFCode) {
    // (fCode 0: motion beyond f_code 1's +-8 pixels; the vectors the search
    // settles on decide how far beyond.)
    struct Case {
        int dx, dy, fCode;
    } cases[] = {{2, 1, 1}, {0, 0, 1}, {12, 0, 0}, {-20, 3, 0}};
    for (const auto& c : cases) {
        CTestPictures src(6, c.dx, c.dy);
        CEncoder enc;
        ASSERT_TRUE(enc.InitFromParams(SmallParams()));
        enc.SetBFrames(0);  // I and P pictures only
        enc.SetPictureSource(&src);
        enc.Start();
        const auto s = EncodeAll(enc);
        int picture = -1;
        std::vector<uint32_t> fCodes;
        for (const auto& sc : StartCodes(s)) {
            if (sc.code == 0x00) ++picture;
            if (sc.code != 0xB5 || picture < 0) continue;
            CBitReader r(&s[sc.pos + 4]);
            if (r.Get(4) != 8) continue;  // not a picture coding extension
            const uint32_t f00 = r.Get(4), f01 = r.Get(4);
            EXPECT_EQ(f00, f01);
            EXPECT_EQ(r.Get(8), 0xFFu);  // no backward vectors
            fCodes.push_back(f00);
        }
        ASSERT_EQ(fCodes.size(), 6u);
        EXPECT_EQ(fCodes[0], 15u);  // I picture
        for (size_t i = 2; i < fCodes.size(); ++i) {
            if (c.fCode) {
                EXPECT_EQ(fCodes[i], uint32_t(c.fCode)) << c.dx << "," << c.dy << " picture " << i;
            } else {
                EXPECT_GE(fCodes[i], 2u) << c.dx << "," << c.dy << " picture " << i;
                EXPECT_LE(fCodes[i], 5u);
            }
        }
    }
}

TEST(Encoder, FlipTurnsPicturesUpright) {
    auto encode = [](bool flippedSource, int flip) {
        CTestPictures src(4, 1, 1, flippedSource);
        CEncoder enc;
        EXPECT_TRUE(enc.InitFromParams(SmallParams()));
        enc.SetFlip(flip);
        enc.SetPictureSource(&src);
        enc.Start();
        return EncodeAll(enc);
    };
    EXPECT_EQ(encode(true, 1), encode(false, 0));
    EXPECT_NE(encode(true, 0), encode(false, 0));
}

class CFlatPictures : public CEncoderOnlyPictures {
public:
    int NextPicture(CYUV420Image& p) override {
        if (left_-- <= 0) return 0;
        std::memset(p.Y, 100, size_t(p.lumaSize));
        std::memset(p.Cb, 90, size_t(p.chromaSize));
        std::memset(p.Cr, 160, size_t(p.chromaSize));
        return 1;
    }

private:
    int left_ = 3;
};

// A still picture that the I picture reconstructs exactly: every P
// macroblock keeps the zero vector and is skipped except the first and last
// of each row (including the last column and row, at the window's edge).
TEST(Encoder, StillSceneSkipsPMacroblocks) {
    CFlatPictures src;
    CEncoder enc;
    ASSERT_TRUE(enc.InitFromParams(SmallParams(4000000)));
    enc.SetPictureSource(&src);
    enc.Start();
    const auto s = EncodeAll(enc);
    std::vector<size_t> pics;
    for (const auto& sc : StartCodes(s))
        if (sc.code == 0x00) pics.push_back(sc.pos);
    ASSERT_EQ(pics.size(), 3u);
    const size_t pSize = pics[2] - pics[1];
    // 9 slices of 4-byte start code, quantiser, two coded macroblocks with a
    // zero vector and nothing else: a few bytes each.
    EXPECT_LT(pSize, 9u * 10 + 20) << "P picture of a still scene is " << pSize << " bytes";
    // The stream ends with the sequence end code after the last picture.
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(s.end() - 4, s.end()), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB7}));
    EXPECT_LT(s.size() - 4 - pics[2], pSize + 2);
}

TEST(MotionSearch, FindsTheShiftAndDecidesTheMode) {
    CYUV420Image ref, cur;
    ASSERT_TRUE(ref.Allocate(96, 64));
    ASSERT_TRUE(cur.Allocate(96, 64));
    CTestPictures a(2, 0, 0);
    a.NextPicture(ref);
    // The current picture is the reference moved 3 right and 2 up, so each
    // block is found at (x - 3, y + 2): vector (-6, +4) half-pels.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const int sx = std::clamp(x - 3, 0, 95), sy = std::clamp(y + 2, 0, 63);
            cur.Y[y * 96 + x] = ref.Y[sy * 96 + sx];
        }
    CFrame curF, prevF;
    ASSERT_TRUE(curF.Allocate(96, 64));
    ASSERT_TRUE(prevF.Allocate(96, 64));
    for (bool halfPel : {true, false}) {
        CMotionSearch search(Primitives(), halfPel);
        search.EstimateRows(cur, ref, curF, prevF, 0, 4);
        // Inner macroblocks (clear of the clamped borders) match exactly.
        for (int n : {7, 8, 13, 14}) {
            EXPECT_EQ(curF.vectorX[n], -6) << n;
            EXPECT_EQ(curF.vectorY[n], 4) << n;
            EXPECT_EQ(curF.mbType[n], kMbForward);
        }
        for (int n = 0; n < 24; ++n) {
            EXPECT_GE(curF.vectorX[n], -255);
            EXPECT_LE(curF.vectorX[n], 252);
            if (!halfPel) {
                EXPECT_EQ(curF.vectorX[n] % 2, 0);
                EXPECT_EQ(curF.vectorY[n] % 2, 0);
            }
        }
    }
    // Vectors given with the picture (found on the source pictures) are
    // checked and refined here instead of searched for: the true shift is
    // kept as it is, and a hint far off leaves the block near the zero
    // vector rather than searching its way to the shift.
    CFrame hints;
    ASSERT_TRUE(hints.Allocate(96, 64));
    CMotionSearch search(Primitives(), true);
    for (int far : {0, 1}) {
        std::fill(hints.vectorX, hints.vectorX + 24, far ? 40 : -6);
        std::fill(hints.vectorY, hints.vectorY + 24, far ? -40 : 4);
        search.EstimateRows(cur, ref, curF, prevF, 0, 4, &hints);
        for (int n : {7, 8, 13, 14}) {
            if (far) {
                EXPECT_LE(std::abs(curF.vectorX[n]) + std::abs(curF.vectorY[n]), 2) << n;
            } else {
                EXPECT_EQ(curF.vectorX[n], -6) << n;
                EXPECT_EQ(curF.vectorY[n], 4) << n;
                EXPECT_EQ(curF.mbType[n], kMbForward);
            }
        }
    }
    // Mode decision: intra only when the SAD exceeds the bias and the
    // deviation plus the bias stays below it.
    constexpr uint32_t b = CMotionSearch::kIntraBias;
    struct Case {
        uint32_t cost, dev;
        bool zero;
        int32_t type;
    } cases[] = {{b + 100, 99, false, kMbIntra}, {b + 100, 100, false, kMbForward}, {b, 0, false, kMbForward},
                 {b, 0, true, 0},                {5000, 4999 - b, true, kMbIntra},  {5000, 5000 - b, true, 0}};
    for (const auto& c : cases) EXPECT_EQ(CMotionSearch::DecideMode(c.cost, c.dev, c.zero), c.type) << c.cost;
}

class CCancelAfter : public CProgress {
public:
    explicit CCancelAfter(int n) : n_(n) {}
    void Update(double done, double, const std::string&) override { done_ = int(done); }
    bool IsCancelled() const override { return done_ >= n_; }
    int done_ = 0;

private:
    int n_;
};

TEST(Encoder, CancelHandsOutThePartialGroupThenEnds) {
    CTestPictures src(100);
    CCancelAfter cancel(7);
    CEncoder enc;
    ASSERT_TRUE(enc.InitFromParams(SmallParams()));
    enc.SetPictureSource(&src);
    enc.SetProgress(&cancel);
    enc.SetTotalFrames(100);
    enc.Start();
    const auto s = EncodeAll(enc);
    int pictures = 0;
    for (const auto& sc : StartCodes(s)) pictures += sc.code == 0x00;
    EXPECT_EQ(pictures, 7);
    EXPECT_TRUE(enc.WasCancelled());
    EXPECT_EQ(enc.NextDts(), kEndOfStream);
}

// Full-size pictures, smooth and moving, with a passage of fresh noise in
// every picture (nothing predicts, nothing compresses) in the middle.
class CNoiseBurstPictures : public CEncoderOnlyPictures {
public:
    int NextPicture(CYUV420Image& p) override {
        if (index_ >= 90) return 0;
        const int t = index_++;
        const bool noise = t >= 30 && t < 60;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.Y[y * p.lumaStride + x] = noise ? uint8_t(16 + random_() % 220) : uint8_t(40 + (x + 2 * t) / 6 + y / 5);
        for (int y = 0; y < p.height / 2; ++y)
            for (int x = 0; x < p.width / 2; ++x) {
                p.Cb[y * p.chromaStride + x] = noise ? uint8_t(16 + random_() % 220) : uint8_t(100 + x / 8);
                p.Cr[y * p.chromaStride + x] = noise ? uint8_t(16 + random_() % 220) : uint8_t(140 - y / 6);
            }
        return 1;
    }

private:
    int index_ = 0;
    std::mt19937 random_{7};
};

// The stream declares a decoder buffer of 1 835 008 bits filled at up to
// 8.2 Mbit/s; a decoder that starts with it full must find every picture
// whole in it when the picture is due, noise or not.
TEST(Encoder, NoisePassagesKeepTheDecoderBufferFromRunningDry) {
    CNoiseBurstPictures src;
    CDVDParams params;
    params.videoBitRate = 6000000;
    params.intraMatrix = "Default";
    CEncoder enc;
    ASSERT_TRUE(enc.InitFromParams(params));
    enc.SetPictureSource(&src);
    enc.Start();
    const std::vector<uint8_t> s = EncodeAll(enc);
    std::vector<size_t> starts;
    for (const auto& sc : StartCodes(s))
        if (sc.code == 0x00) starts.push_back(sc.pos);
    ASSERT_EQ(starts.size(), 90u);
    starts.push_back(s.size());
    const double buffer = 1835008, perPicture = 8200000 / enc.FrameRate();
    double fullness = buffer, lowest = buffer, largest = 0;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const double bits = 8.0 * double(starts[i + 1] - starts[i]);
        largest = std::max(largest, bits);
        fullness = std::min(buffer, fullness + (i ? perPicture : 0)) - bits;
        lowest = std::min(lowest, fullness);
        EXPECT_GE(fullness, 0.0) << "picture " << i << " of " << bits << " bits";
    }
    // The noise was expensive: the buffer was used, not merely untouched.
    EXPECT_LT(lowest, buffer / 2) << "largest picture " << largest;
}

TEST(Encoder, TotalFramesAndZeroRate) {
    CTestPictures src(100);
    CEncoder enc;
    ASSERT_TRUE(enc.InitFromParams(SmallParams(0.0)));
    EXPECT_FALSE(enc.RateController().HasBudget());
    enc.SetPictureSource(&src);
    enc.SetTotalFrames(16);
    enc.Start();
    const auto s = EncodeAll(enc);
    int pictures = 0;
    for (const auto& sc : StartCodes(s)) {
        pictures += sc.code == 0x00;
        if (sc.code >= 0x01 && sc.code <= 0xAF) {
            EXPECT_EQ(s[sc.pos + 4] >> 3, NonLinearCode(CRateController::kCoarsestQuantiser)) << "slice quantiser code";
        }
    }
    EXPECT_EQ(pictures, 16);
}

TEST(Encoder, SettingsRouteAndItsFallbacks) {
    test::TempDir dir;
    const std::string file = dir / "enc.ini";
    std::string animation = "08";
    for (int i = 0; i < 63; ++i) animation += "20";
    test::WriteFileText(file,
                        "[QXMPG]\nOutputWidth=352\nOutputHeight=288\nAspectRatio=16:9\nVideoFormat=PAL\n"
                        "FrameRate=25\nMaxKeyframeInterval=12\nTargetBitRate=3000000\nIntraQuantMatrix=" +
                            animation + "\nOutputVideoFileName=out.m2v\nMaxMpegFileSize=100\n");
    CEncoder enc;
    ASSERT_TRUE(enc.InitFromSettings(file));
    EXPECT_EQ(enc.OutputWidth(), 352);
    EXPECT_EQ(enc.OutputHeight(), 288);
    EXPECT_EQ(enc.AspectRatio(), 3);
    EXPECT_EQ(enc.VideoFormat(), 1);
    EXPECT_EQ(enc.FrameRateCode(), 3);
    EXPECT_EQ(enc.GopLength(), 12);
    EXPECT_DOUBLE_EQ(enc.TargetBitRate(), 3000000);
    EXPECT_EQ(enc.IntraMatrix()[0], 8);
    EXPECT_EQ(enc.IntraMatrix()[1], 32);
    EXPECT_EQ(enc.NonIntraMatrix()[5], 16);
    EXPECT_EQ(enc.TopFieldFirst(), 0);
    EXPECT_EQ(enc.OutputVideoFileName(), "out.m2v");
    EXPECT_EQ(enc.MaxMpegFileSize(), 1024000000);  // below 256: default

    struct Case {
        const char* gop;
        const char* rate;
        int wantGop;
        double wantRate;
    } cases[] = {{"0", "200000", 15, 7000000}, {"300", "20000000", 15, 7000000},
                 {"255", "256000", 255, 256000}, {"1", "15000000", 1, 15000000}};
    for (const auto& c : cases) {
        test::WriteFileText(file, std::string("[QXMPG]\nMaxKeyframeInterval=") + c.gop + "\nTargetBitRate=" + c.rate +
                                      "\nAspectRatio=5:4\nOutputWidth=100\n");
        CEncoder e;
        ASSERT_TRUE(e.InitFromSettings(file));
        EXPECT_EQ(e.GopLength(), c.wantGop) << c.gop;
        EXPECT_DOUBLE_EQ(e.TargetBitRate(), c.wantRate) << c.rate;
        EXPECT_EQ(e.AspectRatio(), 2);
        EXPECT_EQ(e.OutputWidth(), 720);  // 100 is no multiple of 16: default size
        EXPECT_EQ(e.FrameRateCode(), 4);
    }
    // The parameter route refuses a size it cannot code.
    CDVDParams bad = SmallParams();
    bad.width = 170;
    CEncoder e;
    EXPECT_FALSE(e.InitFromParams(bad));
    EXPECT_FALSE(e.Start());
}

}  // namespace
}  // namespace lumivale
