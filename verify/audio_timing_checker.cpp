/*
 * Models each audio stream of a VOB sequence as it passes through a player's decoder buffer, fed
 * one 2048-byte pack at a time through Pack. Pack reads the pack header's clock reference and mux
 * rate, then walks the pack's PES packets. It keys each audio stream by its stream id or private
 * sub-stream and hands that stream's elementary bytes to Packet, along with the arrival time of
 * the first byte. Packet cuts the bytes into frames with HeaderBytes and FrameBytes, holds each
 * byte until its frame's presentation time, and notes late stamps, dry frames and overflow in
 * per-stream Fault records. Restart resets framing and buffers but keeps the counts, which Report
 * turns into findings.
 */
#include "verify/audio_timing_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/byte_io.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {

namespace {

constexpr size_t kPack = 2048;
constexpr int kMpeg = 0;
constexpr int kAc3 = 1;
constexpr int kLpcm = 2;
constexpr int kDts = 3;
// Arrival and presentation are compared to a 90 kHz tick.
constexpr double kTolerance = 1.0 / 90000.0;

// Only stored streams reach here, and those have kinds 0 to 3, because unknown private sub-streams
// never get a key.
const char* KindName(int kind) {
    static const char* const kNames[4] = {"MPEG", "AC-3", "LPCM", "DTS"};
    return kNames[kind];
}

bool StartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Reads the 33-bit PES time stamp from its five bytes; the right shifts drop the marker bits.
// Ticks of 90 kHz become seconds, so 90000 ticks give 1.0.
double PesTime(const uint8_t* p) {
    const uint64_t t = (uint64_t(p[0] >> 1) & 7) << 30 | uint64_t(GetBE16(p, 1) >> 1) << 15 | GetBE16(p, 3) >> 1;
    return double(t) / 90000.0;
}

std::string Milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000.0);
    return text;
}

}  // namespace

// Because of count++ == 0, only the first call records the place and the first amount, while every
// call can raise worst.
void CAudioTimingChecker::Fault::Note(const VobPart& part, uint32_t at, double amount) {
    if (count++ == 0) {
        file = part.name;
        sector = at;
        first = amount;
    }
    worst = std::max(worst, amount);
}

// These are the bytes FrameBytes needs before it can size a frame. AC-3 needs five, up to the byte
// holding fscod and the size code, and MPEG audio needs four. LPCM needs none, since its frame
// size comes from the private header.
int CAudioTimingChecker::HeaderBytes(int kind) { return kind == kAc3 ? 5 : kind == kMpeg ? 4 : 0; }

int CAudioTimingChecker::FrameBytes(Stream& s, const uint8_t* h, double& seconds) const {
    // LPCM is modelled as fixed 1/600 s frames, sized by Pack from the private header.
    if (s.kind == kLpcm) {
        seconds = 1.0 / 600.0;
        return s.lpcmFrameBytes;
    }
    if (s.kind == kAc3) {
        static const int kWords48[19] = {64,  80,  96,  112, 128, 160, 192, 224,  256, 320,
                                         384, 448, 512, 640, 768, 896, 1024, 1152, 1280};
        if (h[0] != 0x0B || h[1] != 0x77) return 0;
        const int fscod = h[4] >> 6;
        const int code = h[4] & 0x3F;
        // Size codes 0 to 37 pair up on kWords48 by code / 2, and fscod 3 is rejected. For
        // example, code 30 at 48 kHz gives kWords48[15] = 896 words, which is 1792 bytes for a 32
        // ms frame.
        if (code >= 38 || fscod == 3) return 0;
        const int words = kWords48[code / 2];
        seconds = 1536.0 / (fscod == 0 ? 48000.0 : fscod == 1 ? 44100.0 : 32000.0);
        if (fscod == 0) return 2 * words;
        if (fscod == 2) return 3 * words;
        // At 44.1 kHz the 48 kHz word count is scaled down and an odd code adds one word. Code 30
        // gives 896 * 48000 / 44100 = 975 words, or 1950 bytes.
        return 2 * (words * 48000 / 44100 + (code & 1));
    }
    // MPEG-1 and MPEG-2 audio, layers I to III.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2
    // Layer bits 3, 2 and 1 map to layers I, II and III; bits 0 give layer 4, which is rejected
    // below.
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if ((version != 3 && version != 2) || layer > 3 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15)
        return 0;
    static const int kRates[3] = {44100, 48000, 32000};
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    const bool lsf = version == 2;
    // Version 2 halves the sample rate and selects the second bitrate table.
    const int rate = kRates[rateIndex] / (lsf ? 2 : 1);
    const int bitrate = kBitrates[lsf ? 1 : 0][layer - 1][bitrateIndex] * 1000;
    if (layer == 1) {
        seconds = 384.0 / rate;
        return (12 * bitrate / rate + padding) * 4;
    }
    const int samples = layer == 3 && lsf ? 576 : 1152;
    seconds = double(samples) / rate;
    // Layer II at 48 kHz and 192 kbit/s gives 1152 / 8 * 192000 / 48000 = 576 bytes, lasting 24
    // ms.
    return samples / 8 * bitrate / rate + padding;
}

// Each stream then resyncs at its next stamped frame start. Packet and frame counts, capacity and
// faults carry on unchanged.
void CAudioTimingChecker::Restart() {
    for (auto& [key, s] : streams_) {
        s.synced = false;
        s.header.clear();
        s.frameLeft = 0;
        s.held.clear();
        s.occupancy = 0;
    }
}

// Merges into the last entry when it leaves at the same time, so a frame spread over many packets
// stays one entry. Entries keep the order in which frames started, and Packet drains them from the
// front.
void CAudioTimingChecker::Hold(Stream& s, int64_t bytes, double leaveAt) {
    if (bytes <= 0) return;
    if (!s.held.empty() && s.held.back().first == leaveAt) s.held.back().second += bytes;
    else s.held.push_back({leaveAt, bytes});
    s.occupancy += bytes;
}

void CAudioTimingChecker::Pack(const uint8_t* p, const VobPart& part, uint32_t sectorInPart) {
    const uint64_t scr27 = GetScr(p + 4);
    // A new VOB may start its clock again: the decoders start afresh too.
    if (StartCode(p + NAV_PACK::DSI_PACKET) && p[NAV_PACK::DSI_PACKET + 3] == 0xBF &&
        p[NAV_PACK::DSI_SUBSTREAM] == 0x01) {
        const uint16_t vobId = uint16_t(GetBE16(p + NAV_PACK::DSI, DSI::VOBU_VOB_IDN));
        // A changed id resets only after a clock reference has been seen, so the very first pack
        // never resets.
        if (vobId != vobId_ && haveScr_) Restart();
        vobId_ = vobId;
    }
    // A clock reference that goes backwards also resets, because arrival times before and after it
    // cannot be compared.
    if (haveScr_ && scr27 < lastScr_) Restart();
    lastScr_ = scr27;
    haveScr_ = true;
    const double scr = double(scr27) / 27000000.0;
    // The 22-bit mux rate counts units of 50 bytes per second, so 25200 means 1,260,000 bytes per
    // second. A rate of 0 would give no arrival times, so the pack is skipped.
    const uint32_t muxRate = uint32_t(p[10]) << 14 | uint32_t(p[11]) << 6 | p[12] >> 2;
    if (muxRate == 0) return;
    const double bytesPerSecond = double(muxRate) * 50.0;

    // The pack header is 14 bytes plus the stuffing length held in the low three bits of byte 13.
    size_t pos = 14 + (p[13] & 7);
    while (pos + 9 <= kPack && StartCode(p + pos)) {
        const uint8_t id = p[pos + 3];
        // A packet ends 6 bytes past its start plus its length field. A packet running past the
        // pack ends the walk.
        const size_t end = pos + 6 + GetBE16(p, pos + 4);
        if (end > kPack) break;
        const bool mpeg = id >= 0xC0 && id <= 0xC7;
        if (mpeg || id == 0xBD) {
            // The payload follows the 9 fixed header bytes and the header data length. Flags 2 or
            // 3 announce a PTS, which is used only when five header bytes hold it.
            const size_t payload = pos + 9 + p[pos + 8];
            const int flags = p[pos + 7] >> 6;
            const bool stamped = flags >= 2 && pos + 14 <= payload;
            const double pts = stamped ? PesTime(p + pos + 9) : 0.0;
            int key = -1;
            int kind = kMpeg;
            size_t esAt = payload;
            if (mpeg) {
                key = id;
            } else if (payload + 4 <= end) {
                const uint8_t sub = p[payload];
                if (sub >= 0x80 && sub <= 0x87) kind = kAc3, esAt = payload + 4;
                else if (sub >= 0x88 && sub <= 0x8F) kind = kDts, esAt = payload + 4;
                else if (sub >= 0xA0 && sub <= 0xA7 && payload + 7 <= end) kind = kLpcm, esAt = payload + 7;
                else kind = -1;
                // This key keeps private sub-streams apart from MPEG ids in streams_. In both
                // kinds of key, the low three bits are the stream number.
                if (kind >= 0) key = 0xBD00 | sub;
            }
            if (key >= 0 && esAt <= end) {
                Stream& s = streams_[key];
                // The first packet fixes kind and capacity. DTS gets capacity 0, which turns off
                // its overflow check.
                if (s.packets == 0) {
                    s.kind = kind;
                    s.number = key & 7;
                    s.capacity = kind == kMpeg ? kMpegBufferBytes : kind == kAc3 ? kAc3BufferBytes
                                                                                 : kind == kLpcm ? kLpcmBufferBytes : 0;
                }
                ++s.packets;
                if (stamped && pts + kTolerance < scr) s.stampedLate.Note(part, sectorInPart, scr - pts);
                if (kind == kLpcm) {
                    // The LPCM header byte gives the word size from its top two bits, 160 or 80
                    // samples per frame from bits 4-5, and the channel count minus one from its
                    // low bits. For example, 16-bit stereo at 80 samples gives 80 * 2 * 16 / 8 =
                    // 320 bytes.
                    const uint8_t info = p[payload + 5];
                    const int bits = 16 + 4 * (info >> 6);
                    const int channels = (info & 7) + 1;
                    const int samples = ((info >> 4) & 3) == 1 ? 160 : 80;
                    s.lpcmFrameBytes = samples * channels * bits / 8;
                }
                // Where the first frame starting here begins, from the
                // private header's first-access-unit pointer.
                size_t syncAt = esAt;
                if (kind == kAc3 || kind == kLpcm) {
                    const size_t pointer = GetBE16(p, payload + 2);
                    // The pointer counts from its own last byte, so a pointer of 1 lands on esAt.
                    // A pointer of 0 means no frame starts here, and syncAt becomes end.
                    syncAt = pointer == 0 ? end : payload + 3 + pointer;
                }
                // DTS packets are only counted and checked for late stamps.
                if (kind != kDts) {
                    // An unsynced stream waits for a stamped packet in which a frame starts.
                    if (!s.synced && stamped && syncAt < end) {
                        // The stream's first frame, or the first after a
                        // fault: its bytes before are not modelled.
                        size_t at = syncAt;
                        if (kind == kMpeg) {
                            double seconds = 0.0;
                            while (at + 4 <= end && FrameBytes(s, p + at, seconds) == 0) ++at;
                        }
                        if (at < end) {
                            s.synced = true;
                            s.frameLeft = 0;
                            s.header.clear();
                            // The first modelled byte arrives at the pack's clock reference plus
                            // its offset in the pack, timed at the mux rate.
                            Packet(s, p + at, end - at, true, pts, scr + double(at) / bytesPerSecond, bytesPerSecond,
                                   part, sectorInPart);
                        }
                    } else if (s.synced) {
                        // The stamp counts only when a frame starts in this packet, since a PTS
                        // belongs to the first frame starting there.
                        Packet(s, p + esAt, end - esAt, stamped && syncAt < end, pts,
                               scr + double(esAt) / bytesPerSecond, bytesPerSecond, part, sectorInPart);
                    }
                }
            }
        }
        pos = end;
    }
}

void CAudioTimingChecker::Packet(Stream& s, const uint8_t* es, size_t n, bool stamped, double pts,
                                 double firstByteAt, double bytesPerSecond, const VobPart& part,
                                 uint32_t sectorInPart) {
    const auto arrival = [&](size_t i) { return firstByteAt + double(i) / bytesPerSecond; };
    // What the decoder removed before this packet's last byte came in.
    const double lastByteAt = arrival(n > 0 ? n - 1 : 0);
    // Frames presented by the time the packet's last byte arrives have left the buffer, so their
    // bytes stop counting.
    while (!s.held.empty() && s.held.front().first <= lastByteAt) {
        s.occupancy -= s.held.front().second;
        s.held.pop_front();
    }
    // An unstamped packet gives no time, so every frame in it follows the one before.
    bool stampUsed = !stamped;
    size_t i = 0;
    while (i < n) {
        if (s.frameLeft > 0) {
            // Finishes the frame in progress; its bytes leave with it at frameAt.
            const size_t take = size_t(std::min<int64_t>(s.frameLeft, int64_t(n - i)));
            Hold(s, int64_t(take), s.frameAt);
            s.frameLeft -= int64_t(take);
            i += take;
            if (s.frameLeft == 0) {
                ++s.frames;
                // A frame is complete when its last byte arrives. If that is more than a tick
                // after frameAt, the frame was dry: a last byte at 1.005 s against frameAt 1.000 s
                // notes 5 ms.
                const double late = arrival(i - 1) - s.frameAt;
                if (late > kTolerance) s.dry.Note(part, sectorInPart, late);
            }
            continue;
        }
        if (s.header.empty()) {
            // A frame starts here; the first to start in a stamped packet
            // has the packet's time, each other follows the one before.
            s.frameAt = stampUsed ? s.frameAt + s.frameSeconds : pts;
            stampUsed = true;
        }
        const size_t need = size_t(HeaderBytes(s.kind));
        // Collects only the header bytes still missing, up to what this packet holds.
        const size_t take = std::min(need > s.header.size() ? need - s.header.size() : 0, n - i);
        s.header.insert(s.header.end(), es + i, es + i + take);
        Hold(s, int64_t(take), s.frameAt);
        i += take;
        if (s.header.size() < need) break;  // the header goes on in the next packet
        double seconds = s.frameSeconds;
        const int bytes = FrameBytes(s, s.header.data(), seconds);
        // A size no larger than the header means FrameBytes returned 0, or the frame would hold
        // nothing past its header.
        if (bytes <= int(s.header.size())) {
            // Not a frame where one should start: wait for the next stamp.
            s.synced = false;
            s.header.clear();
            return;
        }
        s.frameSeconds = seconds;
        // The header bytes are already held, so only the rest of the frame remains.
        s.frameLeft = bytes - int64_t(s.header.size());
        s.header.clear();
    }
    // Overflow is judged once per packet, after all its bytes have entered, and the excess is
    // noted in bytes.
    if (s.capacity > 0 && s.occupancy > s.capacity)
        s.overflow.Note(part, sectorInPart, double(s.occupancy - s.capacity));
}

void CAudioTimingChecker::Report(CFindingList& findings) const {
    for (const auto& [key, s] : streams_) {
        const std::string which =
            std::string("audio stream ") + std::to_string(s.number + 1) + " (" + KindName(s.kind) + "): ";
        const std::string packets = " of " + std::to_string(s.packets) + " packets";
        const std::string frames = " of " + std::to_string(s.frames) + " frames";
        if (s.stampedLate.count > 0)
            findings.Add(EVerifyCheck::kAudioTiming, s.stampedLate.file, EVerifyPlace::kSector, s.stampedLate.sector,
                         which + std::to_string(s.stampedLate.count) + packets +
                             " arrive after their presentation time (time stamp earlier than the pack's clock "
                             "reference), here by " +
                             Milliseconds(s.stampedLate.first) + ", at worst by " + Milliseconds(s.stampedLate.worst),
                         "the sound decoder runs out of data: the sound clicks or breaks off, and may drift from "
                         "the picture");
        if (s.dry.count > 0)
            findings.Add(EVerifyCheck::kAudioTiming, s.dry.file, EVerifyPlace::kSector, s.dry.sector,
                         which + std::to_string(s.dry.count) + frames +
                             " are not complete in the decoder buffer at their presentation time, the first by " +
                             Milliseconds(s.dry.first) + ", at worst by " + Milliseconds(s.dry.worst),
                         "the sound decoder's buffer runs dry: the sound clicks or breaks off");
        if (s.overflow.count > 0)
            findings.Add(EVerifyCheck::kAudioTiming, s.overflow.file, EVerifyPlace::kSector, s.overflow.sector,
                         which + std::to_string(s.overflow.count) + packets + " arrive too early: the " +
                             std::to_string(s.capacity) + "-byte decoder buffer would hold " +
                             std::to_string(int64_t(s.overflow.first) + s.capacity) + " bytes (at worst " +
                             std::to_string(int64_t(s.overflow.worst) + s.capacity) + ")",
                         "the sound decoder's buffer overflows: the player drops sound, which clicks or breaks "
                         "off");
    }
}

}  // namespace lumivale
