/*
 * Models the MPEG program-stream target decoder for tests. SimulatePstd walks the packs and, for
 * each stream given a capacity, gathers its elementary-stream bytes and a record per PES packet
 * with its arrival time and decoding stamp. Model then splits the bytes into access units, gives
 * each unit a decoding time and a byte count to remove, and replays arrivals against removals. It
 * reports the peak occupancy, overflows, underflows and the median lead. Describe formats the
 * report as one line per stream.
 */
#include "tests/dvdvideo/pstd_model.h"

#include <algorithm>
#include <cstdio>

namespace lumivale::test {

namespace {

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Assembles the 33-bit stamp from five bytes, dropping the prefix and marker bits, and returns it
// in seconds of the 90 kHz clock.
double TimeStamp(const uint8_t* p) {
    const uint64_t t = (uint64_t(p[0] >> 1) & 7) << 30 | uint64_t(Be16(p + 1) >> 1) << 15 | Be16(p + 3) >> 1;
    return double(t) / 90000.0;
}

// One PES packet of a modelled stream.
struct CPacket {
    double scr = 0.0;          // its pack's SCR, seconds
    double firstByteAt = 0.0;  // arrival of its first byte, seconds
    double bytesPerSecond = 0.0;
    int totalBytes = 0;        // the whole PES packet
    size_t esBegin = 0;        // its elementary-stream bytes in the stream's ES
    size_t esEnd = 0;
    int esOffsetInPacket = 0;  // where the ES bytes begin within the packet
    bool hasTime = false;
    double decodeAt = 0.0;     // DTS, or PTS when there is no DTS
};

struct CStream {
    std::vector<uint8_t> es;
    std::vector<CPacket> packets;
    int lpcmFrameBytes = 0;
};

struct CAccessUnit {
    size_t begin = 0;
    size_t end = 0;
    // The position of the unit's own start code or frame start; its packet supplies the unit's
    // time stamp.
    size_t timeAnchor = 0;  // the byte a time stamp of its packet refers to
    double decodeAt = -1.0;
};

// The packet holding ES byte `at` (packets are in ES order).
const CPacket* PacketOf(const CStream& s, size_t at) {
    // Finds the first packet whose ES range ends after `at`. It returns null when `at` lies past
    // every packet.
    auto it = std::upper_bound(s.packets.begin(), s.packets.end(), at,
                               [](size_t v, const CPacket& p) { return v < p.esEnd; });
    return it == s.packets.end() ? nullptr : &*it;
}

// The arrival time of a byte is its packet's first-byte time plus the bytes before it in the
// packet (header and earlier ES) over the mux rate. A byte in no packet arrives at 1e30, which
// makes its unit late.
double ArrivalOf(const CStream& s, size_t at) {
    const CPacket* p = PacketOf(s, at);
    if (!p) return 1e30;
    return p->firstByteAt + double(p->esOffsetInPacket + int(at - p->esBegin)) / p->bytesPerSecond;
}

// Access units of each kind of stream, with the decoding time of those whose
// first byte is the first unit starting in a time-stamped packet.
std::vector<CAccessUnit> VideoUnits(const CStream& s, double& period) {
    static const double kPeriods[9] = {0, 1001.0 / 24000, 1.0 / 24, 1.0 / 25, 1001.0 / 30000, 1.0 / 30,
                                       1.0 / 50, 1001.0 / 60000, 1.0 / 60};
    std::vector<CAccessUnit> units;
    const auto& es = s.es;
    bool havePicture = false;
    size_t unitStart = 0;
    // Only sequence, group and picture start codes split the stream into units. Slices and other
    // codes stay inside the current unit.
    for (size_t i = 0; i + 4 <= es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        const uint8_t code = es[i + 3];
        // The low four bits of the sequence header's eighth byte pick the frame period. Codes 9 to
        // 15 leave the period unchanged.
        if (code == 0xB3 && i + 8 <= es.size() && (es[i + 7] & 0x0F) < 9) period = kPeriods[es[i + 7] & 0x0F];
        if (code != 0xB3 && code != 0xB8 && code != 0x00) continue;
        // A unit ends at the first sequence, group or picture header after its picture. Headers
        // before a picture therefore belong to that picture's unit: in a stream with a sequence
        // header at 0, a group at 8 and pictures at 16 and 35, the units are [0,35) anchored at 16
        // and [35,end) anchored at 35.
        if (havePicture) {
            units.back().end = i;
            unitStart = i;
            havePicture = false;
        }
        if (code == 0x00) {
            units.push_back({unitStart, es.size(), i, -1.0});
            havePicture = true;
        }
        i += 3;
    }
    // Bytes before the first header count toward the first unit.
    if (!units.empty()) units.front().begin = 0;
    return units;
}

int MpegAudioFrameBytes(const uint8_t* h, double& duration) {
    // Returns 0 for anything that is not a valid MPEG-1 Layer I, II or III header. For example,
    // Layer II at 192 kbps and 48 kHz gives 144 * 192000 / 48000 = 576 bytes and a 24 ms frame.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 3 = MPEG-1, 2 = MPEG-2
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    static const int kRates1[3] = {44100, 48000, 32000};
    static const int kBitrates[3][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    if (version != 3 || layer < 1 || layer > 3 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15)
        return 0;
    const int rate = kRates1[rateIndex];
    const int kbps = kBitrates[layer - 1][bitrateIndex];
    if (layer == 1) {
        duration = 384.0 / rate;
        return (12 * kbps * 1000 / rate + padding) * 4;
    }
    duration = 1152.0 / rate;
    return 144 * kbps * 1000 / rate + padding;
}

// Checks the AC-3 sync word and turns the frame-size code into bytes from the 48 kHz table of
// 16-bit words. For example, code 8 is 128 words, or 256 bytes; any other sample rate gives 0.
int Ac3FrameBytes(const uint8_t* h) {
    static const int kWords48[38] = {64,  64,  80,  80,  96,  96,  112, 112, 128, 128, 160, 160, 192,
                                     192, 224, 224, 256, 256, 320, 320, 384, 384, 448, 448, 512, 512,
                                     640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280};
    if (h[0] != 0x0B || h[1] != 0x77) return 0;
    const int fscod = h[4] >> 6;
    const int code = h[4] & 0x3F;
    if (fscod != 0 || code >= 38) return 0;  // DVD sound is 48 kHz
    return 2 * kWords48[code];
}

std::vector<CAccessUnit> FramedUnits(const CStream& s, int key, double& duration) {
    std::vector<CAccessUnit> units;
    const auto& es = s.es;
    size_t at = 0;
    // Bytes before the first recognised audio frame belong to no unit.
    if (key == kPstdMpegAudio || key == kPstdAc3) {
        // Find the first frame; a stream begins on one, but be lenient.
        while (at + 6 <= es.size()) {
            double d = 0.0;
            const int n = key == kPstdAc3 ? Ac3FrameBytes(&es[at]) : MpegAudioFrameBytes(&es[at], d);
            if (n > 0) break;
            ++at;
        }
    }
    // `duration` ends up holding the last frame's value, and Model uses it as the step for
    // unstamped units. Subpicture units get 0, so unstamped ones share the previous decoding time.
    while (at < es.size()) {
        int n = 0;
        if (key == kPstdAc3) {
            n = at + 6 <= es.size() ? Ac3FrameBytes(&es[at]) : 0;
            duration = 1536.0 / 48000.0;
        } else if (key == kPstdMpegAudio) {
            n = at + 4 <= es.size() ? MpegAudioFrameBytes(&es[at], duration) : 0;
        } else if (key == kPstdLpcm) {
            n = s.lpcmFrameBytes;
            duration = 1.0 / 600.0;
        } else {  // subpicture unit: its size in its first two bytes
            n = at + 2 <= es.size() ? int(Be16(&es[at])) : 0;
            duration = 0.0;
        }
        // This also covers an LPCM stream whose frame size was never learned: the whole remainder
        // becomes one unit.
        if (n <= 0) n = int(es.size() - at);  // a damaged tail: one unit
        const size_t end = std::min(es.size(), at + size_t(n));
        units.push_back({at, end, at, -1.0});
        at = end;
    }
    return units;
}

CPstdStream Model(const CStream& s, int key, int capacity) {
    CPstdStream out;
    out.capacity = capacity;
    double step = 0.0;
    // `step` stays 0 when the video has no usable sequence header.
    std::vector<CAccessUnit> units = key == kPstdVideo ? VideoUnits(s, step) : FramedUnits(s, key, step);
    out.accessUnits = int(units.size());
    out.packets = int(s.packets.size());
    for (const auto& p : s.packets)
        if (p.hasTime && p.decodeAt < p.scr) ++out.latePackets;
    if (units.empty()) return out;

    // Decoding times: from the time stamp of the packet where a unit starts
    // (the first unit starting there), else one unit after the previous.
    const CPacket* lastStamped = nullptr;
    // Only the first unit anchored in a stamped packet takes that packet's stamp, and later units
    // in the same packet get none.
    for (auto& u : units) {
        const CPacket* p = PacketOf(s, u.timeAnchor);
        if (p && p->hasTime && p != lastStamped) {
            u.decodeAt = p->decodeAt;
            lastStamped = p;
        }
    }
    // A unit without a stamp gets the previous unit's time plus one step: after a stamp of 0.5 s
    // with a 1/25 s step come 0.54 and 0.58. Leading unstamped units get 1e30 and are never
    // removed.
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i].decodeAt < 0.0) units[i].decodeAt = i > 0 ? units[i - 1].decodeAt + step : 1e30;

    // Bytes of each packet beyond its ES (headers) leave with the unit that
    // holds its first ES byte.
    std::vector<int64_t> removed(units.size(), 0);
    for (size_t i = 0; i < units.size(); ++i) removed[i] = int64_t(units[i].end - units[i].begin);
    for (const auto& p : s.packets) {
        // Header bytes go to the unit holding the packet's first ES byte. A packet with no ES
        // bytes charges the unit that starts at its position.
        const int64_t overhead = p.totalBytes - int64_t(p.esEnd - p.esBegin);
        auto it = std::upper_bound(units.begin(), units.end(), p.esBegin,
                                   [](size_t v, const CAccessUnit& u) { return v < u.end; });
        if (it != units.end()) removed[size_t(it - units.begin())] += overhead;
    }

    // Underflow: a unit's last byte arrives after its decoding time.
    std::vector<double> leads;
    for (const auto& u : units) {
        if (u.end == u.begin) continue;
        const double lastByte = ArrivalOf(s, u.end - 1);
        const double late = lastByte - u.decodeAt;
        leads.push_back(-late);
        // The 1e-6 s tolerance keeps rounding in the double arithmetic from counting as an
        // underflow.
        if (late > 1e-6) {
            ++out.underflows;
            out.worstLateness = std::max(out.worstLateness, late);
        }
    }
    if (!leads.empty()) {
        // For an even count, this takes the upper of the two middle leads.
        std::nth_element(leads.begin(), leads.begin() + long(leads.size() / 2), leads.end());
        out.medianLead = leads[leads.size() / 2];
    }

    // Occupancy at each packet's end and just before each removal. Packets
    // arrive one after another, each linearly over its own bytes.
    std::vector<std::pair<double, int64_t>> removals;  // (time, bytes)
    for (size_t i = 0; i < units.size(); ++i) removals.push_back({units[i].decodeAt, removed[i]});
    std::sort(removals.begin(), removals.end());
    std::vector<double> ends;
    std::vector<int64_t> arrivedBy;  // bytes of packets 0..i
    int64_t total = 0;
    for (const auto& p : s.packets) {
        total += p.totalBytes;
        ends.push_back(p.firstByteAt + double(p.totalBytes) / p.bytesPerSecond);
        arrivedBy.push_back(total);
    }
    // Bytes arrived by time t are all bytes of the finished packets plus the linear share of the
    // packet under way. A 1000-byte packet starting at 1.0 s at 10000 bytes/s has delivered 500
    // bytes by 1.05 s. upper_bound treats `ends` as sorted.
    auto arrived = [&](double t) -> double {
        const size_t done = size_t(std::upper_bound(ends.begin(), ends.end(), t) - ends.begin());
        double bytes = done > 0 ? double(arrivedBy[done - 1]) : 0.0;
        if (done < s.packets.size()) {
            const CPacket& p = s.packets[done];
            if (t > p.firstByteAt) bytes += std::min(double(p.totalBytes), (t - p.firstByteAt) * p.bytesPerSecond);
        }
        return bytes;
    };
    std::vector<int64_t> removedBefore(removals.size() + 1, 0);
    for (size_t i = 0; i < removals.size(); ++i) removedBefore[i + 1] = removedBefore[i] + removals[i].second;
    // At a packet's end (inclusive), removals at or before t have already left. Just before a
    // removal (exclusive), only strictly earlier removals count, so the leaving unit is still
    // held. lower_bound with -1 bytes finds the first removal at time t or later. Each check above
    // capacity, with half a byte of slack, adds one overflow.
    auto check = [&](double t, bool inclusive) {
        const auto it = inclusive ? std::upper_bound(removals.begin(), removals.end(), std::make_pair(t, INT64_MAX))
                                  : std::lower_bound(removals.begin(), removals.end(), std::make_pair(t, int64_t(-1)));
        const double held = arrived(t) - double(removedBefore[size_t(it - removals.begin())]);
        if (held > out.peak) {
            out.peak = int64_t(held + 0.5);
            out.peakAt = t;
        }
        if (held > capacity + 0.5) {
            ++out.overflows;
            if (out.firstOverflowAt < 0.0) out.firstOverflowAt = t;
        }
    };
    // Occupancy only rises between removals, so its maxima lie at packet ends and just before
    // removals. Checking those instants alone is enough, and never-removed units at 1e30 are
    // skipped.
    for (const double t : ends) check(t, true);
    for (const auto& r : removals)
        if (r.first < 1e29) check(r.first, false);
    return out;
}

}  // namespace

CPstdReport SimulatePstd(const std::vector<uint8_t>& ps, const std::map<int, int>& capacities) {
    CPstdReport report;
    std::map<int, CStream> streams;
    const size_t size = ps.size();
    size_t pos = 0;
    // Returns the report so far with the message and the byte position; after a failure no stream
    // is modelled.
    auto fail = [&](const char* what) {
        char text[96];
        std::snprintf(text, sizeof text, "%s at byte %zu", what, pos);
        report.error = text;
        return report;
    };
    while (pos + 4 <= size) {
        const uint8_t* h = &ps[pos];
        if (h[0] != 0 || h[1] != 0 || h[2] != 1) return fail("no start code");
        if (h[3] == 0xB9) {  // program end
            pos += 4;
            continue;
        }
        if (h[3] != 0xBA || pos + 14 > size || (h[4] & 0xC0) != 0x40) return fail("no MPEG-2 pack header");
        // Gathers the 33-bit SCR base around its marker bits and the 9-bit extension. It combines
        // them in 27 MHz ticks and converts to seconds.
        const uint64_t base = uint64_t(h[4] >> 3 & 7) << 30 | uint64_t(h[4] & 3) << 28 | uint64_t(h[5]) << 20 |
                              uint64_t(h[6] >> 3) << 15 | uint64_t(h[6] & 3) << 13 | uint64_t(h[7]) << 5 |
                              uint64_t(h[8] >> 3);
        const uint64_t ext = uint64_t(h[8] & 3) << 7 | uint64_t(h[9] >> 1);
        const double scr = double(base * 300 + ext) / 27000000.0;
        // The mux rate field counts units of 50 bytes per second, so `rate` is in bytes per
        // second.
        const double rate = double(uint32_t(h[10]) << 14 | uint32_t(h[11]) << 6 | uint32_t(h[12]) >> 2) * 50.0;
        if (rate <= 0.0) return fail("zero mux rate");
        const size_t packStart = pos;
        pos += 14 + (h[13] & 7);
        // Reads packets until the next pack header, program end or a byte that is not a start
        // code. The outer loop then checks that byte.
        while (pos + 6 <= size && ps[pos] == 0 && ps[pos + 1] == 0 && ps[pos + 2] == 1 && ps[pos + 3] != 0xBA &&
               ps[pos + 3] != 0xB9) {
            const uint8_t* p = &ps[pos];
            const int id = p[3];
            const size_t length = 6 + Be16(p + 4);
            if (pos + length > size) return fail("packet past the end");
            // Only audio, video and private stream 1 packets feed decoders. System headers,
            // padding and private stream 2 are stepped over.
            const bool pes = (id >= 0xC0 && id <= 0xEF) || id == 0xBD;
            if (pes && length >= 9) {
                const size_t payload = 9 + p[8];
                int key = id;
                size_t esAt = payload;
                // Private stream 1 packets are keyed by their substream byte. Each packet skips
                // its private header: 4 bytes for AC-3, 7 for LPCM and 1 for the others.
                if (id == 0xBD && payload < length) {
                    const int sub = p[payload];
                    key = 0xBD00 | sub;
                    if ((sub & 0xF8) == 0x80) esAt = payload + 4;       // AC-3
                    else if ((sub & 0xF8) == 0xA0) esAt = payload + 7;  // LPCM
                    else esAt = payload + 1;                            // subpicture and others
                    // An LPCM frame holds 80 samples per channel. The sample size is 16, 20 or 24
                    // bits from the top two bits, and the channel count comes from the low three
                    // bits, so stereo 16-bit gives 80 * 2 * 16 / 8 = 320 bytes.
                    if ((sub & 0xF8) == 0xA0 && payload + 6 < length) {
                        const int bits = 16 + 4 * (p[payload + 5] >> 6);
                        const int channels = (p[payload + 5] & 7) + 1;
                        streams[key].lpcmFrameBytes = 80 * channels * bits / 8;
                    }
                }
                if (capacities.count(key) && esAt <= length) {
                    CStream& s = streams[key];
                    CPacket packet;
                    packet.bytesPerSecond = rate;
                    packet.scr = scr;
                    // Bytes arrive at the mux rate from the pack's SCR, so a packet starting later
                    // in the pack arrives correspondingly later.
                    packet.firstByteAt = scr + double(pos - packStart) / rate;
                    packet.totalBytes = int(length);
                    packet.esBegin = s.es.size();
                    packet.esOffsetInPacket = int(esAt);
                    const int flags = p[7] >> 6;
                    // With both stamps, the DTS at byte 14 is the decoding time; with a PTS alone,
                    // the PTS at byte 9 is.
                    if (flags >= 2) {
                        packet.hasTime = true;
                        packet.decodeAt = TimeStamp(p + (flags == 3 ? 14 : 9));
                    }
                    s.es.insert(s.es.end(), p + esAt, p + length);
                    packet.esEnd = s.es.size();
                    s.packets.push_back(packet);
                }
            }
            pos += length;
        }
    }
    // Only streams that have a capacity and appear in the data get a report entry.
    for (const auto& [key, capacity] : capacities) {
        auto it = streams.find(key);
        if (it != streams.end()) report.streams[key] = Model(it->second, key, capacity);
    }
    return report;
}

// Puts any read error first, then one line per stream with its key in four hex digits and times
// converted to milliseconds where marked.
std::string Describe(const CPstdReport& report) {
    std::string out = report.error;
    for (const auto& [key, s] : report.streams) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "stream %04X: %d units, peak %lld of %d bytes at %.3f s, %d overflows (first at %.3f s), "
                      "%d underflows (worst %.1f ms), %d of %d packets stamped before their SCR, median lead %.1f ms\n",
                      key, s.accessUnits, static_cast<long long>(s.peak), s.capacity, s.peakAt, s.overflows,
                      s.firstOverflowAt, s.underflows, s.worstLateness * 1000.0, s.latePackets, s.packets,
                      s.medianLead * 1000.0);
        out += line;
    }
    return out;
}

}  // namespace lumivale::test
