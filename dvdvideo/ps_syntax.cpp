/*
 * Stateless encoders and decoders for program-stream time fields, DVD BCD times and pack padding,
 * each working in place on the caller's buffer: 5 bytes for a time stamp, 6 for an SCR, 4 for a
 * BCD time, and a whole sector for PadPack.
 */
#include "dvdvideo/ps_syntax.h"

#include <cstring>

#include "core/byte_io.h"
#include "core/media_time.h"

namespace lumivale {

// Splits the value into 3, 15 and 15 bits with marker bits set. Example: 90000 (0x15F90) gives
// (prefix << 4) | 0x01, then 0x00, 0x05, 0xBF, 0x21, and GetTimeStamp turns these back into 90000.
void PutTimeStamp(uint8_t* p, int prefix, uint32_t ts) {
    const uint64_t v = ts;
    p[0] = uint8_t((prefix << 4) | ((v >> 29) & 0x0E) | 1);
    p[1] = uint8_t(v >> 22);
    p[2] = uint8_t(((v >> 14) & 0xFE) | 1);
    p[3] = uint8_t(v >> 7);
    p[4] = uint8_t(((v << 1) & 0xFE) | 1);
}

uint32_t GetTimeStamp(const uint8_t* p) {
    const uint64_t v = (uint64_t(p[0] & 0x0E) << 29) | (uint64_t(p[1]) << 22) |
                       (uint64_t(p[2] & 0xFE) << 14) | (uint64_t(p[3]) << 7) | (p[4] >> 1);
    return uint32_t(v);
}

// Splits the 27 MHz count into a 33-bit 90 kHz base and a 0-299 extension, so 27 000 000 gives
// base 90000 and extension 0. 0x40 is the '01' that begins an MPEG-2 SCR; the 0x04 bits and the
// final 1 are markers.
void PutScr(uint8_t* p, uint64_t scr27) {
    const uint64_t base = (scr27 / 300) & 0x1FFFFFFFFull;
    const uint32_t ext = uint32_t(scr27 % 300);
    p[0] = uint8_t(0x40 | ((base >> 27) & 0x38) | 0x04 | ((base >> 28) & 0x03));
    p[1] = uint8_t(base >> 20);
    p[2] = uint8_t(((base >> 12) & 0xF8) | 0x04 | ((base >> 13) & 0x03));
    p[3] = uint8_t(base >> 5);
    p[4] = uint8_t(((base << 3) & 0xF8) | 0x04 | ((ext >> 7) & 0x03));
    p[5] = uint8_t(((ext << 1) & 0xFE) | 1);
}

uint64_t GetScr(const uint8_t* p) {
    const uint64_t base = (uint64_t(p[0] & 0x38) << 27) | (uint64_t(p[0] & 0x03) << 28) |
                          (uint64_t(p[1]) << 20) | (uint64_t(p[2] & 0xF8) << 12) |
                          (uint64_t(p[2] & 0x03) << 13) | (uint64_t(p[3]) << 5) | (p[4] >> 3);
    const uint64_t ext = (uint64_t(p[4] & 0x03) << 7) | (p[5] >> 1);
    return base * 300 + ext;
}

namespace {
uint8_t Bcd(uint32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }
uint32_t FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
}  // namespace

// Example at 30 fps: 5 445 000 ticks are 60 s and 45 000 ticks, giving 00 01 00 and 15 frames, so
// the last byte is 0x15 | 0xC0 = 0xD5. Frames are truncated; Bcd keeps two digits, so hours past
// 99 wrap.
void PutBcdTime(uint8_t* p, uint32_t d, int framesPerSecond) {
    const uint32_t s = d / 90000;
    p[0] = Bcd(s / 3600);
    p[1] = Bcd((s / 60) % 60);
    p[2] = Bcd(s % 60);
    const uint32_t frames = uint32_t((uint64_t(d % 90000) * uint32_t(framesPerSecond)) / 90000);
    p[3] = uint8_t(Bcd(frames) | (framesPerSecond == 30 ? 0xC0 : 0x40));
}

double BcdTimeSeconds(const uint8_t* p) {
    return FromBcd(p[0]) * 3600.0 + FromBcd(p[1]) * 60.0 + FromBcd(p[2]);
}

// When only 1 to 5 bytes are left, too few for a padding packet's 6-byte start code and length,
// they become pack-header stuffing: everything after the header shifts right and the count in
// pack[13]'s low 3 bits grows. Example: 4 bytes left and no stuffing yet put 0xFF at bytes 14-17
// and set pack[13] to 0xFC.
bool PadPack(uint8_t* pack, int used) {
    const int left = kSectorSize - used;
    if (left <= 0) return true;
    if (left >= 6) {
        std::memset(pack + used, 0xFF, size_t(left));
        PutBE32(pack, size_t(used), 0x000001BE);
        PutBE16(pack, size_t(used) + 4, uint32_t(left - 6));
        return true;
    }
    const bool systemHeader = GetBE32(pack, kPackHeaderSize) == 0x000001BB;
    const int stuffing = pack[13] & 0x07;
    if (systemHeader || stuffing + left > 7) return false;
    std::memmove(pack + kPackHeaderSize + left, pack + kPackHeaderSize, size_t(used - kPackHeaderSize));
    std::memset(pack + kPackHeaderSize, 0xFF, size_t(left));
    pack[13] = uint8_t(0xF8 | (stuffing + left));
    return true;
}

}  // namespace lumivale
