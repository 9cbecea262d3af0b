#include "audio/mp2_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "audio/mp2_tables.h"
#include "core/diag_log.h"

namespace lumivale {

using namespace mp2;

namespace {

constexpr int kBlocks = 36;         // sub-band samples per sub-band per frame
constexpr int kHistory = 512;       // filterbank history ahead of a frame's samples
constexpr int kBufferSamples = kHistory + kFrameSamples;
constexpr int kFrameBits = CMP2Encoder::kFrameBytes * 8;
// Header, CRC and the allocation fields of both channels.
constexpr int kFixedBits = 32 + 16 + 2 * (11 * 4 + 12 * 3 + 4 * 2);

// Bits of the samples of one sub-band in one frame for a quantisation class.
int SampleBits(int cls) {
    const QuantClass& q = kQuantClasses[cls];
    return q.grouped ? 12 * q.bits : 36 * q.bits;
}

// Scale factors sent for each selection value.
constexpr int kScfCount[4] = {3, 2, 1, 2};

// The scale factor index for a peak: the smallest table value above it.
int ScaleIndex(float peak) {
    if (peak >= kScaleFactors[0]) return -1;
    int i = 62;
    if (peak > 0) {
        i = static_cast<int>(std::floor(3.0 * (1.0 - std::log2(static_cast<double>(peak)))));
        i = std::clamp(i, 0, 62);
    }
    while (i > 0 && kScaleFactors[i] <= peak) --i;
    while (i < 62 && kScaleFactors[i + 1] > peak) ++i;
    return i;
}

int DiffClass(int d) {
    if (d <= -3) return 0;
    if (d < 0) return 1;
    if (d == 0) return 2;
    if (d < 3) return 3;
    return 4;
}

// Table C.4: for the classes of the two scale-factor differences, the scale
// factors used for the three parts (1, 2, 3 = that part's own, 4 = the
// largest of the three) and the selection information sent.
struct ScfPattern {
    char used[4];
    int scfsi;
};
constexpr ScfPattern kScfPatterns[5][5] = {
    {{"123", 0}, {"122", 3}, {"122", 3}, {"133", 3}, {"123", 0}},
    {{"113", 1}, {"111", 2}, {"111", 2}, {"444", 2}, {"113", 1}},
    {{"111", 2}, {"111", 2}, {"111", 2}, {"333", 2}, {"113", 1}},
    {{"222", 2}, {"222", 2}, {"222", 2}, {"333", 2}, {"123", 0}},
    {{"123", 0}, {"122", 3}, {"122", 3}, {"133", 3}, {"123", 0}},
};

class BitWriter {
public:
    explicit BitWriter(uint8_t* buf) : buf_(buf) {}
    // Values are at most 16 bits; whole bytes leave the accumulator as they fill.
    void Put(uint32_t value, int bits) {
        acc_ = (acc_ << bits) | (value & ((1u << bits) - 1));
        fill_ += bits;
        pos_ += bits;
        while (fill_ >= 8) {
            fill_ -= 8;
            buf_[byte_++] = static_cast<uint8_t>(acc_ >> fill_);
        }
    }
    // Writes out a partial last byte (the rest of the frame is zero).
    void Finish() {
        if (fill_ > 0) buf_[byte_++] = static_cast<uint8_t>(acc_ << (8 - fill_));
        fill_ = 0;
    }
    int Position() const { return pos_; }

private:
    uint8_t* buf_;
    uint64_t acc_ = 0;
    int fill_ = 0;
    int byte_ = 0;
    int pos_ = 0;
};

// CRC-16 (polynomial 0x8005) over `bits` bits of buf from bit `start`.
uint16_t Crc16(const uint8_t* buf, int start, int bits, uint16_t crc) {
    for (int i = start; i < start + bits; ++i) {
        int bit = (buf[i >> 3] >> (7 - (i & 7))) & 1;
        bool top = (crc >> 15) & 1;
        crc = static_cast<uint16_t>(crc << 1);
        if (top != static_cast<bool>(bit)) crc ^= 0x8005;
    }
    return crc;
}

}  // namespace

struct CMP2Encoder::Channel {
    AlignedPtr<float> hist = AllocAligned<float>(kBufferSamples);
    alignas(16) float sample[kBlocks][kSubbands];
    mp2::CPsychoModel2 psycho;
    float smr[kSubbands];
    int scf[3][kSubbands];    // per part, as computed
    int used[3][kSubbands];   // per part, as sent
    int scfsi[kSubbands];
    int alloc[kSubbands];
};

CMP2Encoder::CMP2Encoder() = default;
CMP2Encoder::~CMP2Encoder() { StopAhead(); }

void CMP2Encoder::Fail(const std::string& text) {
    if (error_.empty()) error_ = text;
    Log("Layer II encoder: %s", text.c_str());
    ended_ = true;
}

int CMP2Encoder::Start(int channels, CPcmSupply* supply) {
    StopAhead();
    ahead_.reset();
    error_.clear();
    ended_ = false;
    started_ = false;
    frames_ = 0;
    readPos_ = writePos_ = 0;
    if (channels != 2) {
        Fail("error, invalid number of channels: " + std::to_string(channels));
        return 0;
    }
    const char* what = "buffer";
    try {
        coded_ = AllocAligned<uint8_t>(kCodedCapacity);
        what = "pcm";
        pcm_ = AllocAligned<uint8_t>(kFramePcmBytes);
        what = "filter";
        ch_ = std::make_unique<Channel[]>(2);
        what = "absthr";
        (void)Model2Tables();
    } catch (const std::bad_alloc&) {
        Fail(std::string("Unable to allocate ") + what);
        return 0;
    }
    if (!analyze_ || !fft_) {
        CpuFeatures cpu = DetectCpuFeatures();
        if (!analyze_) analyze_ = SelectAnalyze(cpu);
        if (!fft_) fft_ = SelectFft(cpu);
    }
    for (int c = 0; c < 2; ++c) ch_[c].psycho.SetFft(fft_);
    supply_ = supply;
    started_ = true;
    return 1;
}

int CMP2Encoder::EncodePcm(const int16_t* pcm, uint8_t* out) {
    if (!started_ || Failed()) return -1;
    for (int c = 0; c < 2; ++c) {
        float* in = ch_[c].hist.get() + kHistory;
        for (int t = 0; t < kFrameSamples; ++t) in[t] = pcm[2 * t + c] * (1.0f / 32768.0f);
    }
    CodeFrame(out);
    return Failed() ? -1 : kFrameBytes;
}

// Codes the frame whose samples start at kHistory in the channel buffers.
void CMP2Encoder::CodeFrame(uint8_t* out) {
    Channel* chs = ch_.get();

    for (int c = 0; c < 2; ++c) {
        Channel& ch = chs[c];
        for (int b = 0; b < kBlocks; ++b) analyze_(ch.hist.get() + 32 + 32 * b, ch.sample[b]);

        // Two model passes centred on the two halves of the frame's sub-band
        // samples (the filterbank lags its input by about 240 samples); each
        // sub-band keeps the larger ratio.
        std::fill(ch.smr, ch.smr + kSubbands, -200.0f);
        ch.psycho.Analyze(ch.hist.get() + 48, ch.smr);
        ch.psycho.Analyze(ch.hist.get() + 624, ch.smr);

        for (int sb = 0; sb < kSbLimit; ++sb) {
            for (int part = 0; part < 3; ++part) {
                float peak = 0;
                for (int s = 0; s < 12; ++s) peak = std::max(peak, std::fabs(ch.sample[12 * part + s][sb]));
                int idx = ScaleIndex(peak);
                if (idx < 0) {
                    // Beyond the largest scale factor: coded at full scale (clipped).
                    Log("Not scaled properly %d %d %d %d", c, sb, part, static_cast<int>(peak * 1000));
                    idx = 0;
                }
                ch.scf[part][sb] = idx;
            }
            const int s[3] = {ch.scf[0][sb], ch.scf[1][sb], ch.scf[2][sb]};
            const ScfPattern& p = kScfPatterns[DiffClass(s[0] - s[1])][DiffClass(s[1] - s[2])];
            int largest = std::min({s[0], s[1], s[2]});
            bool safe = true;
            for (int part = 0; part < 3; ++part) {
                int u = p.used[part] == '4' ? largest : s[p.used[part] - '1'];
                ch.used[part][sb] = u;
                // A smaller scale factor than the part's own would clip it.
                if (u > s[part]) safe = false;
            }
            ch.scfsi[sb] = p.scfsi;
            if (!safe) {
                for (int part = 0; part < 3; ++part) ch.used[part][sb] = s[part];
                ch.scfsi[sb] = 0;
            }
        }
        std::memmove(ch.hist.get(), ch.hist.get() + kFrameSamples, kHistory * sizeof(float));
    }

    // Iterative allocation: give the next step to the sub-band whose
    // mask-to-noise ratio is lowest, while the bits last. A heap keyed on
    // (ratio, sub-band, channel) picks the same one a scan in that order would.
    int avail = kFrameBits - kFixedBits;
    struct Entry {
        float mnr;
        int key;  // sb * 2 + channel
        bool operator<(const Entry& o) const { return mnr != o.mnr ? mnr > o.mnr : key > o.key; }
    };
    Entry heap[2 * kSbLimit];
    int count = 0;
    for (int sb = 0; sb < kSbLimit; ++sb) {
        for (int c = 0; c < 2; ++c) {
            chs[c].alloc[sb] = 0;
            heap[count++] = {-chs[c].smr[sb], sb * 2 + c};
        }
    }
    std::make_heap(heap, heap + count);
    while (count > 0) {
        std::pop_heap(heap, heap + count);
        Entry e = heap[--count];
        int bsb = e.key >> 1, bc = e.key & 1;
        Channel& ch = chs[bc];
        int a = ch.alloc[bsb];
        int next = kAllocClass[bsb][a + 1];
        int cost = a == 0 ? SampleBits(next) + 2 + 6 * kScfCount[ch.scfsi[bsb]]
                          : SampleBits(next) - SampleBits(kAllocClass[bsb][a]);
        if (cost > avail) continue;  // this sub-band can take no more
        avail -= cost;
        ch.alloc[bsb] = a + 1;
        if (a + 2 < AllocSteps(bsb)) {
            heap[count++] = {kQuantClasses[next].snr - ch.smr[bsb], e.key};
            std::push_heap(heap, heap + count);
        }
    }

    std::memset(out, 0, kFrameBytes);
    BitWriter bw(out);
    bw.Put(0xFFFC, 16);  // sync, MPEG-1, Layer II, CRC present
    bw.Put(0xE4, 8);     // 384 kbit/s, 48 kHz, no padding
    bw.Put(0x00, 8);     // stereo, no emphasis
    bw.Put(0, 16);       // CRC, filled in below
    for (int sb = 0; sb < kSbLimit; ++sb)
        for (int c = 0; c < 2; ++c) bw.Put(static_cast<uint32_t>(chs[c].alloc[sb]), kAllocBits[sb]);
    for (int sb = 0; sb < kSbLimit; ++sb)
        for (int c = 0; c < 2; ++c)
            if (chs[c].alloc[sb]) bw.Put(static_cast<uint32_t>(chs[c].scfsi[sb]), 2);
    int protectedEnd = bw.Position();
    for (int sb = 0; sb < kSbLimit; ++sb) {
        for (int c = 0; c < 2; ++c) {
            const Channel& ch = chs[c];
            if (!ch.alloc[sb]) continue;
            switch (ch.scfsi[sb]) {
                case 0: for (int p = 0; p < 3; ++p) bw.Put(ch.used[p][sb], 6); break;
                case 1: bw.Put(ch.used[0][sb], 6); bw.Put(ch.used[2][sb], 6); break;
                case 2: bw.Put(ch.used[0][sb], 6); break;
                default: bw.Put(ch.used[0][sb], 6); bw.Put(ch.used[1][sb], 6); break;
            }
        }
    }
    for (int gr = 0; gr < 12; ++gr) {
        int part = gr / 4;
        for (int sb = 0; sb < kSbLimit; ++sb) {
            for (int c = 0; c < 2; ++c) {
                const Channel& ch = chs[c];
                if (!ch.alloc[sb]) continue;
                const QuantClass& q = kQuantClasses[kAllocClass[sb][ch.alloc[sb]]];
                float inv = 1.0f / kScaleFactors[ch.used[part][sb]];
                float half = 0.5f * q.levels;
                uint32_t code[3];
                for (int i = 0; i < 3; ++i) {
                    float x = ch.sample[3 * gr + i][sb] * inv;
                    // |x| < 1, so the product is not negative and truncation is floor.
                    int v = static_cast<int>(half * (x + 1.0f));
                    code[i] = static_cast<uint32_t>(std::clamp(v, 0, q.levels - 1));
                }
                if (q.grouped) {
                    uint32_t L = static_cast<uint32_t>(q.levels);
                    bw.Put(code[0] + L * (code[1] + L * code[2]), q.bits);
                } else {
                    for (int i = 0; i < 3; ++i) bw.Put(code[i], q.bits);
                }
            }
        }
    }
    bw.Finish();
    if (bw.Position() > kFrameBits) {
        // Cannot happen with the budget above; a frame that would not fit is
        // an error, never written past its end.
        Fail("frame overflow in the Layer II bit allocation");
        return;
    }
    uint16_t crc = Crc16(out, 16, 16, 0xFFFF);
    crc = Crc16(out, 48, protectedEnd - 48, crc);
    out[4] = static_cast<uint8_t>(crc >> 8);
    out[5] = static_cast<uint8_t>(crc);
    ++frames_;
}

bool CMP2Encoder::FillBatch() {
    readPos_ = writePos_ = 0;
    while (!ended_ && writePos_ < kBatchBytes) {
        uint8_t* pcm = pcm_.get();
        std::memset(pcm, 0, kFramePcmBytes);
        int got = supply_ ? supply_->ReadPcm(pcm, kFramePcmBytes) : 0;
        if (got <= 0) {
            ended_ = true;
            break;
        }
        // A short read (the slide-show mixer's last block) ends in silence.
        int16_t samples[2 * kFrameSamples];
        std::memcpy(samples, pcm, kFramePcmBytes);
        int n = EncodePcm(samples, coded_.get() + writePos_);
        if (n < 0) return false;
        writePos_ += n;
    }
    return writePos_ > 0;
}

int CMP2Encoder::ReadCoded(uint8_t* dest, int maxBytes) {
    if (!started_ || maxBytes <= 0) return 0;
    if (ahead_) return ReadAhead(dest, maxBytes);
    if (readPos_ >= writePos_) {
        if (ended_ || Failed() || !FillBatch()) return 0;
    }
    int n = std::min(maxBytes, writePos_ - readPos_);
    std::memcpy(dest, coded_.get() + readPos_, static_cast<size_t>(n));
    readPos_ += n;
    return n;
}

void CMP2Encoder::CodeAhead() {
    if (!started_ || ahead_) return;
    try {
        auto ahead = std::make_unique<Ahead>();
        ahead->ring = AllocAligned<uint8_t>(kAheadBytes);
        ahead_ = std::move(ahead);
    } catch (const std::bad_alloc&) {
        // Without the room, the reader codes as before.
    }
}

int CMP2Encoder::ReadAhead(uint8_t* dest, int maxBytes) {
    Ahead& a = *ahead_;
    std::unique_lock<std::mutex> lock(a.m);
    if (!a.thread.joinable() && !a.done) {
        try {
            a.thread = std::thread([this] { CodeAheadLoop(); });
        } catch (const std::system_error&) {
            // No thread to be had: the reader codes, as without CodeAhead.
            lock.unlock();
            ahead_.reset();
            return ReadCoded(dest, maxBytes);
        }
    }
    a.changed.wait(lock, [&] { return a.written > a.read || a.done; });
    if (a.batchEnds.empty()) return 0;
    const int n = int(std::min<int64_t>(maxBytes, a.batchEnds.front() - a.read));
    const int at = int(a.read % kAheadBytes), first = std::min(n, kAheadBytes - at);
    std::memcpy(dest, a.ring.get() + at, size_t(first));
    std::memcpy(dest + first, a.ring.get(), size_t(n - first));
    a.read += n;
    if (a.read == a.batchEnds.front()) a.batchEnds.pop_front();
    lock.unlock();
    a.changed.notify_all();
    return n;
}

void CMP2Encoder::CodeAheadLoop() {
    Ahead& a = *ahead_;
    for (;;) {
        {
            // A batch is coded only when the ring has room for the largest one.
            std::unique_lock<std::mutex> lock(a.m);
            a.changed.wait(lock, [&] { return a.stop || kAheadBytes - (a.written - a.read) >= kCodedCapacity; });
            if (a.stop) break;
        }
        if (ended_ || Failed() || !FillBatch()) break;
        {
            std::lock_guard<std::mutex> lock(a.m);
            const int at = int(a.written % kAheadBytes), first = std::min(writePos_, kAheadBytes - at);
            std::memcpy(a.ring.get() + at, coded_.get(), size_t(first));
            std::memcpy(a.ring.get(), coded_.get() + first, size_t(writePos_ - first));
            a.written += writePos_;
            a.batchEnds.push_back(a.written);
        }
        a.changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(a.m);
        a.done = true;
    }
    a.changed.notify_all();
}

void CMP2Encoder::StopAhead() {
    if (!ahead_ || !ahead_->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(ahead_->m);
        ahead_->stop = true;
    }
    ahead_->changed.notify_all();
    ahead_->thread.join();
}

}  // namespace lumivale
