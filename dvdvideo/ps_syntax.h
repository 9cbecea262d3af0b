#pragma once
// Field encodings of MPEG-2 program streams (ISO/IEC 13818-1) and the BCD
// playback time of DVD-Video, shared by the multiplexer and the IFO writer.

#include <cstdint>

namespace lumivale {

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
