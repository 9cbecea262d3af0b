#pragma once
// Reads VOB packs back for the tests: every pack must be a 2048-byte MPEG-2
// pack whose packets fill it exactly.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale::test {

struct CPackInfo {
    uint64_t scr = 0;
    int stuffing = 0;
    bool systemHeader = false;
    bool nav = false;
    int streamId = 0;     // of the first packet (0xE0, 0xC0, 0xBD, ...)
    int substream = -1;   // first payload byte of a private stream 1 packet
    int pesFlags = 0;     // PTS_DTS flags byte
    std::vector<uint8_t> extension;  // PES extension bytes, when present
    uint32_t pts = 0;
    uint32_t dts = 0;
    int payload = 0;      // bytes of the first packet after its header
    int paddingLength = -1;  // length field of a padding packet, -1 when none
};

// Parses every pack of the data; on a malformed pack returns false with a
// reason in `error`.
bool WalkPacks(const std::vector<uint8_t>& vob, std::vector<CPackInfo>& packs, std::string& error);

}  // namespace lumivale::test
