#pragma once
// Field encodings of MPEG-2 program streams (ISO/IEC 13818-1) and the BCD
// playback time of DVD-Video, shared by the multiplexer and the IFO writer.

#include <array>
#include <cstdint>

namespace lumivale {

// The pack header of our program streams (SCR filled per pack,
// program_mux_rate 25200, no stuffing) and the system header that follows it
// in navigation packs.
inline constexpr int kPackHeaderSize = 14;
inline constexpr std::array<uint8_t, 38> kPackTemplate = {
    0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8,
    0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x00, 0xE1, 0x7F,
    0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};

// Fills the rest of a pack whose first `used` bytes are written: a padding
// packet when 6 bytes or more are left, else stuffing in the pack header.
// False when neither fits (a system header, or more than 7 stuffing bytes).
bool PadPack(uint8_t* pack, int used);

// 5-byte PTS/DTS field with the given 4-bit prefix (2 = lone PTS, 3 = PTS
// followed by DTS, 1 = the DTS); bit 32 is always 0.
void PutTimeStamp(uint8_t* p, int prefix, uint32_t ts);
// The 32-bit value back from a 5-byte time stamp (bit 32 dropped).
uint32_t GetTimeStamp(const uint8_t* p);
// The 6 SCR bytes of an MPEG-2 pack header from a 27 MHz count.
void PutScr(uint8_t* p, uint64_t scr27);
uint64_t GetScr(const uint8_t* p);
// BCD playback time of a 90 kHz duration: hours, minutes, seconds, frames,
// the frame byte carrying the rate flag (C0 for 30 fps, 40 for 25).
void PutBcdTime(uint8_t* p, uint32_t duration90k, int framesPerSecond);
// Whole seconds of a BCD playback time (frames ignored).
double BcdTimeSeconds(const uint8_t* p);

}  // namespace lumivale
