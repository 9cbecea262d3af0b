/*
 * Reads a title set's VOB parts through CDvdFileAccess in blocks of up to kBlockBytes and passes
 * each 2048-byte sector to Pack, which checks the pack header, the clock order, the mux rate and
 * the packet framing, and records problems in the finding list. Navigation packs add their PCI and
 * DSI fields to scan.navPacks, and the payloads of video, audio and subpicture packets fill
 * scan.streams. Scan sets findings_ and observer_ and resets the clock state that Pack carries
 * from one pack to the next, so Pack depends on running inside Scan. Parts are numbered as one run
 * of sectors, and each part starts where the previous one ended.
 */
#include "verify/vob_scanner.h"

#include <algorithm>

#include "core/byte_io.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {

namespace {

constexpr size_t kPack = 2048;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kPrivate1 = 0xBD;
constexpr uint8_t kPadding = 0xBE;
constexpr uint8_t kPrivate2 = 0xBF;

// Reads three bytes, so callers keep p at least three bytes before the end of the pack.
bool StartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// A navigation pack has its system header, PCI and DSI where the layout puts them.
bool IsNavPack(const uint8_t* p) {
    return StartCode(p + NAV_PACK::SYSTEM_HEADER) && p[NAV_PACK::SYSTEM_HEADER + 3] == kSystemHeader &&
           StartCode(p + NAV_PACK::PCI_PACKET) && p[NAV_PACK::PCI_PACKET + 3] == kPrivate2 &&
           p[NAV_PACK::PCI_SUBSTREAM] == 0x00 && StartCode(p + NAV_PACK::DSI_PACKET) &&
           p[NAV_PACK::DSI_PACKET + 3] == kPrivate2 && p[NAV_PACK::DSI_SUBSTREAM] == 0x01;
}

// Front channels of each AC-3 audio coding mode.
constexpr int kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

// Finds the first 0x0B77 sync word and reads the bit fields that follow it, MSB first. For
// example, acmod 7 reads the centre and surround mix levels and then the LFE bit, giving 5 + 1 =
// 6. At most 10 bits are read, so the bytes at i+6 and i+7 are enough, and the i + 8 <= n bound
// keeps the reads inside the buffer. Returns 0 when there is no sync word.
int Ac3Channels(const uint8_t* p, size_t n) {
    for (size_t i = 0; i + 8 <= n; ++i) {
        if (p[i] != 0x0B || p[i + 1] != 0x77) continue;
        const uint8_t* b = p + i + 6;  // after sync, CRC, rate and stream identifiers
        unsigned bit = 0;
        auto take = [&](unsigned count) {
            unsigned v = 0;
            for (unsigned k = 0; k < count; ++k, ++bit) v = v << 1 | ((b[bit / 8] >> (7 - bit % 8)) & 1);
            return v;
        };
        const unsigned acmod = take(3);
        if ((acmod & 1) && acmod != 1) take(2);  // centre mix level
        if (acmod & 4) take(2);                  // surround mix level
        if (acmod == 2) take(2);                 // Dolby surround mode
        return kAc3Channels[acmod] + int(take(1));
    }
    return 0;
}

int MpegAudioChannels(const uint8_t* p, size_t n) {
    for (size_t i = 0; i + 4 <= n; ++i) {
        if (p[i] != 0xFF || (p[i + 1] & 0xE0) != 0xE0) continue;
        // Skips false syncs that have a reserved layer, a bitrate index of 15 or a sampling index
        // of 3. A channel mode of 3 (single channel) counts as 1 and every other mode as 2.
        if (((p[i + 1] >> 1) & 3) == 0 || (p[i + 2] >> 4) == 15 || ((p[i + 2] >> 2) & 3) == 3) continue;
        return (p[i + 3] >> 6) == 3 ? 1 : 2;
    }
    return 0;
}

}  // namespace

// Parses the first 0xB3 sequence header: 12-bit width, 12-bit height, then 4-bit aspect and
// frame-rate codes. For example, the bytes 2D 02 40 give 0x2D0 = 720 and 0x240 = 576. Pack calls
// it only until one header has been found.
void CVobScanner::NoteVideo(const uint8_t* p, size_t n, StreamFacts& streams) {
    for (size_t i = 0; i + 8 <= n; ++i) {
        if (!StartCode(p + i) || p[i + 3] != 0xB3) continue;
        const uint8_t* h = p + i + 4;
        streams.width = int(h[0]) << 4 | h[1] >> 4;
        streams.height = int(h[1] & 0x0F) << 8 | h[2];
        streams.aspectCode = h[3] >> 4;
        streams.frameRateCode = h[3] & 0x0F;
        streams.sequenceHeader = true;
        return;
    }
}

// The caller keeps stream in 0..7. The coding is overwritten on every call, but the channel count
// is set only once, by the first packet that yields a nonzero count. DTS never sets one, so its
// count stays 0.
void CVobScanner::NoteAudio(int stream, EAudioCoding coding, const uint8_t* p, size_t n, StreamFacts& streams) {
    AudioStreamFacts& a = streams.audio[size_t(stream)];
    a.coding = coding;
    if (a.channels != 0) return;
    // For LPCM, the low 3 bits of byte 5 of the private header hold the channel count minus one.
    // For AC-3, the first 4 bytes (substream id, frame count and first-access pointer) are skipped
    // before searching for a sync word.
    if (coding == EAudioCoding::kLpcm && n >= 6) a.channels = (p[5] & 7) + 1;
    else if (coding == EAudioCoding::kAc3 && n > 4) a.channels = Ac3Channels(p + 4, n - 4);
    else if (coding == EAudioCoding::kMpeg) a.channels = MpegAudioChannels(p, n);
}

void CVobScanner::Pack(const uint8_t* p, const VobPart& part, uint32_t sectorInPart, VobSetScan& scan) {
    auto add = [&](EVerifyCheck check, const std::string& problem, const std::string& effect) {
        findings_->Add(check, part.name, EVerifyPlace::kSector, sectorInPart, problem, effect);
    };
    // Requires the 0x000001BA start code and the MPEG-2 marker bits in byte 4. A failing pack is
    // not shown to the observer and does not advance the clock state.
    if (!StartCode(p) || p[3] != 0xBA || (p[4] & 0xC4) != 0x44) {
        add(EVerifyCheck::kPacks, "no MPEG-2 pack header", "players skip the pack or lose sync: a picture or sound glitch");
        return;
    }
    if (observer_) observer_->Pack(p, part, sectorInPart);
    const uint32_t sector = part.firstSector + sectorInPart;
    const uint64_t scr = GetScr(p + 4);
    const bool nav = IsNavPack(p);
    NavPackFacts facts;
    if (nav) {
        const uint8_t* pci = p + NAV_PACK::PCI;
        const uint8_t* dsi = p + NAV_PACK::DSI;
        facts.sector = sector;
        facts.pciLbn = GetBE32(pci, PCI::NV_PCK_LBN);
        facts.startPtm = GetBE32(pci, PCI::VOBU_S_PTM);
        facts.endPtm = GetBE32(pci, PCI::VOBU_E_PTM);
        facts.dsiScr = GetBE32(dsi, DSI::NV_PCK_SCR);
        facts.dsiLbn = GetBE32(dsi, DSI::NV_PCK_LBN);
        facts.vobuEa = GetBE32(dsi, DSI::VOBU_EA);
        facts.vobId = uint16_t(GetBE16(dsi, DSI::VOBU_VOB_IDN));
        facts.cellId = dsi[DSI::VOBU_C_IDN];
        facts.vobStartPtm = GetBE32(dsi, DSI::VOB_V_S_PTM);
        facts.vobEndPtm = GetBE32(dsi, DSI::VOB_V_E_PTM);
        facts.nextVobu = GetBE32(dsi, DSI::NXT_VOBU);
        facts.prevVobu = GetBE32(dsi, DSI::PREV_VOBU);
        facts.packScr = scr;
        facts.referenceEnds = {GetBE32(dsi, DSI::VOBU_1STREF_EA), GetBE32(dsi, DSI::VOBU_2NDREF_EA),
                               GetBE32(dsi, DSI::VOBU_3RDREF_EA)};
        for (size_t k = 0; k < facts.forward.size(); ++k) {
            facts.forward[k] = GetBE32(dsi, DSI::FWDA + 4 * k);
            facts.backward[k] = GetBE32(dsi, DSI::BWDA + 4 * k);
        }
        scan.navPacks.push_back(facts);
    }
    // A new VOB may start its clock again; within one it only goes forward.
    const bool newVob = nav && facts.vobId != lastVobId_;
    if (haveScr_ && scr <= lastScr_ && !newVob)
        add(EVerifyCheck::kPacks,
            "system clock reference " + std::to_string(scr / 300) + " does not follow the pack before (" +
                std::to_string(lastScr_ / 300) + ")",
            "players feed the decoders too early or too late: picture and sound stutter, or playback stops");
    lastScr_ = scr;
    haveScr_ = true;
    if (nav) lastVobId_ = facts.vobId;
    // 22-bit field in units of 50 bytes/s, so 25200 × 50 × 8 = 10.08 Mbit/s. The message
    // multiplies by 400 to print bit/s.
    const uint32_t muxRate = uint32_t(p[10]) << 14 | uint32_t(p[11]) << 6 | p[12] >> 2;
    if (muxRate > kMaxMuxRate || muxRate == 0)
        add(EVerifyCheck::kPacks,
            "mux rate " + std::to_string(muxRate * 400ull) + " bit/s, outside the 10.08 Mbit/s a DVD allows",
            "players whose drive reads at the DVD rate run out of data: playback stutters");

    // The pack header is 14 bytes plus the stuffing count held in the low 3 bits of byte 13. The
    // system header of a navigation pack is walked like a packet, since it has the same start code
    // and length layout.
    size_t pos = 14 + (p[13] & 7);
    while (pos + 6 <= kPack) {
        if (!StartCode(p + pos)) break;
        const uint8_t id = p[pos + 3];
        const size_t body = pos + 6;
        const size_t end = body + GetBE16(p, pos + 4);
        // A missing start code or a length that runs past the pack stops the walk, and the check
        // after the loop then reports where the walk stopped.
        if (end > kPack) break;
        const bool pes = id == 0xE0 || id == kPrivate1 || (id >= 0xC0 && id <= 0xC7);
        // For PES streams, the payload starts after the two flag bytes and the header-data length
        // found at body+2. System headers, padding and private stream 2 get payload = end, so
        // their bodies are not read.
        const size_t payload = pes && body + 3 <= end ? body + 3 + p[body + 2] : end;
        if (pes && payload < end) {
            const uint8_t* d = p + payload;
            const size_t n = end - payload;
            if (id == 0xE0) {
                if (!scan.streams.sequenceHeader) NoteVideo(d, n, scan.streams);
            } else if (id >= 0xC0) {
                NoteAudio(id - 0xC0, EAudioCoding::kMpeg, d, n, scan.streams);
            } else if (d[0] >= 0x20 && d[0] <= 0x3F) {
                scan.streams.subpictures |= 1u << (d[0] - 0x20);
            } else if (d[0] >= 0x80 && d[0] <= 0x87) {
                NoteAudio(d[0] - 0x80, EAudioCoding::kAc3, d, n, scan.streams);
            } else if (d[0] >= 0x88 && d[0] <= 0x8F) {
                NoteAudio(d[0] - 0x88, EAudioCoding::kDts, d, n, scan.streams);
            } else if (d[0] >= 0xA0 && d[0] <= 0xA7) {
                NoteAudio(d[0] - 0xA0, EAudioCoding::kLpcm, d, n, scan.streams);
            }
        }
        pos = end;
    }
    // Packets that exactly fill the pack, padding included, end with pos at 2048.
    if (pos != kPack)
        add(EVerifyCheck::kPacks, "its packets do not fill the pack (they end at byte " + std::to_string(pos) + ")",
            "players lose the stream's framing: a picture or sound glitch");
}

// Resets the clock state for each call, but bytesRead_ is not reset, so BytesRead totals every
// Scan made on this object.
VobSetScan CVobScanner::Scan(CDvdFileAccess& files, const std::vector<std::string>& parts, CFindingList& findings,
                             CVobPackObserver* observer) {
    findings_ = &findings;
    observer_ = observer;
    haveScr_ = false;
    lastVobId_ = 0;
    uint64_t largest = 0;
    for (const std::string& name : parts)
        if (const DvdFileEntry* entry = files.Find(name)) largest = std::max(largest, entry->bytes);
    VobSetScan scan;
    // If any part is larger than kMaxPartBytes, no part is read at all. Only the oversized parts
    // are named in findings, and the scan is marked incomplete.
    if (largest > kMaxPartBytes) {
        scan.tooLarge = true;
        scan.complete = false;
        for (const std::string& name : parts) {
            const DvdFileEntry* entry = files.Find(name);
            if (entry && entry->bytes > kMaxPartBytes)
                findings.Add(EVerifyCheck::kVobFiles, name, EVerifyPlace::kFile, 0,
                             "not read: " + std::to_string(entry->bytes) + " bytes, more than a VOB part holds (" +
                                 std::to_string(kMaxPartBytes) + ")",
                             "no player reads it: a DVD's parts are never this large");
        }
        return scan;
    }
    // The buffer is no larger than the largest part, so a small set does not allocate 4 MiB.
    block_.resize(size_t(std::min<uint64_t>(kBlockBytes, largest)));
    for (const std::string& name : parts) {
        const DvdFileEntry* entry = files.Find(name);
        // A part that Find does not know is left out of parts and adds no sectors.
        if (!entry) continue;
        // firstSector is the running total of earlier parts. sectors counts whole packs only, and
        // it fits in 32 bits because a part holds at most 1 GiB (524288 sectors).
        VobPart part{name, entry->bytes, scan.sectors, uint32_t(entry->bytes / kPack)};
        scan.parts.push_back(part);
        // The partial tail is reported at the sector index just past the whole packs, and it is
        // never scanned.
        if (entry->bytes % kPack != 0)
            findings.Add(EVerifyCheck::kVobFiles, name, EVerifyPlace::kSector, part.sectors,
                         "ends in a partial pack of " + std::to_string(entry->bytes % kPack) +
                             " bytes: the file is cut short",
                         "players stop or jump where the data runs out");
        for (uint64_t offset = 0; offset < uint64_t(part.sectors) * kPack;) {
            // Both kBlockBytes and the part's length in whole packs are multiples of 2048, so n is
            // too. For example, a 1 GiB part takes 256 reads of 4 MiB each.
            const size_t n = size_t(std::min<uint64_t>(kBlockBytes, uint64_t(part.sectors) * kPack - offset));
            // After a failed read, the rest of the part is skipped, but its full sector count is
            // still added below so that later parts keep their positions in the run.
            if (!files.Read(name, offset, n, block_.data())) {
                findings.Add(EVerifyCheck::kVobFiles, name, EVerifyPlace::kSector, offset / kPack,
                             "cannot be read: " + files.Error(), "playback stops here");
                scan.complete = false;
                break;
            }
            bytesRead_ += n;
            for (size_t at = 0; at < n; at += kPack)
                Pack(block_.data() + at, part, uint32_t((offset + at) / kPack), scan);
            offset += n;
        }
        scan.sectors += part.sectors;
    }
    return scan;
}

}  // namespace lumivale
