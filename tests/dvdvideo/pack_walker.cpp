/*
 * Walks a VOB buffer one 2048-byte pack at a time and records each pack's SCR, its stuffing, which
 * special packets it holds and the header fields of its first audio, video or private stream 1
 * packet. Tests then check what the multiplexer wrote. Parsing stops at the first malformed pack,
 * naming the pack and the reason.
 */
#include "tests/dvdvideo/pack_walker.h"

#include "core/byte_io.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale::test {

bool WalkPacks(const std::vector<uint8_t>& vob, std::vector<CPackInfo>& packs, std::string& error) {
    if (vob.size() % 2048 != 0) {
        error = "size is not whole packs";
        return false;
    }
    for (size_t at = 0; at < vob.size(); at += 2048) {
        const uint8_t* p = vob.data() + at;
        const std::string where = "pack " + std::to_string(at / 2048) + ": ";
        // Each pack must start with the pack start code and have the MPEG-2 '01' prefix and a
        // marker bit in byte 4. Its mux-rate bytes must hold one fixed value.
        if (GetBE32(p, 0) != 0x000001BA || (p[4] & 0xC4) != 0x44 || GetBE24(p, 10) != 0x0189C3) {
            error = where + "bad pack header";
            return false;
        }
        CPackInfo info;
        info.scr = GetScr(p + 4);
        info.stuffing = p[13] & 7;
        size_t pos = 14 + size_t(info.stuffing);
        bool first = true;
        // The packets must fill the pack exactly. A gap without a start code, or a packet that
        // runs past byte 2048, is an error.
        while (pos < 2048) {
            if (pos + 6 > 2048 || GetBE24(p, pos) != 0x000001) {
                error = where + "no packet start at " + std::to_string(pos);
                return false;
            }
            const int id = p[pos + 3];
            const size_t length = GetBE16(p, pos + 4);
            const size_t end = pos + 6 + length;
            if (end > 2048) {
                error = where + "packet runs past the pack";
                return false;
            }
            if (id == 0xBB) {
                info.systemHeader = true;
            } else if (id == 0xBE) {
                info.paddingLength = int(length);
            } else if (id == 0xBF) {
                info.nav = true;
                if (first) info.streamId = id;
                first = false;
            } else if (first) {
                info.streamId = id;
                info.pesFlags = p[pos + 7];
                const size_t headerLength = p[pos + 8];
                const uint8_t* f = p + pos + 9;
                if (info.pesFlags & 0x80) info.pts = GetTimeStamp(f);
                if ((info.pesFlags & 0xC0) == 0xC0) info.dts = GetTimeStamp(f + 5);
                if (info.pesFlags & 0x01) {
                    // The extension flags follow the time stamps. They start 10 bytes in when
                    // there is a PTS and a DTS, 5 with a PTS alone, and 0 with neither. For
                    // example, flags 0x81 read the three bytes at f + 5.
                    const size_t off = ((info.pesFlags & 0xC0) == 0xC0) ? 10 : ((info.pesFlags & 0x80) ? 5 : 0);
                    info.extension.assign(f + off, f + off + 3);
                }
                const size_t payloadAt = pos + 9 + headerLength;
                if (id == 0xBD) info.substream = p[payloadAt];
                info.payload = int(end - payloadAt);
                first = false;
            }
            pos = end;
        }
        packs.push_back(info);
    }
    return true;
}

}  // namespace lumivale::test
