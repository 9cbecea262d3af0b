#pragma once
// MPEG-2 variable-length code tables (ISO/IEC 13818-2 Annex B) in the form
// the block and macroblock coders use: code value and length.

#include <cstdint>

namespace lumivale {

struct Vlc {
    uint16_t code;
    uint8_t len;  // 0: no code
};

// Table B-1, increment 1..33; escape is 0000 0001 000 (11 bits).
extern const Vlc kAddressIncrement[34];
inline constexpr Vlc kAddressEscape{0x08, 11};
// Table B-9 indexed by coded_block_pattern (0 unused in 4:2:0).
extern const Vlc kCodedBlockPattern[64];
// Table B-10 indexed by |motion_code| 0..16 (sign bit follows non-zero codes).
extern const Vlc kMotionCode[17];
// Tables B-12, B-13 indexed by dct_dc_size 0..11.
extern const Vlc kDcSizeLuma[12];
extern const Vlc kDcSizeChroma[12];

// Tables B-14 (table 0) and B-15 (table 1): code for (run, level) without
// the sign bit, len 0 when the pair needs an escape.
inline constexpr int kVlcMaxRun = 32, kVlcMaxLevel = 41;
const Vlc& RunLevelCode(int table, int run, int level);
inline constexpr Vlc kEscape{0x01, 6};
inline constexpr Vlc kEndOfBlock[2] = {{0x2, 2}, {0x6, 4}};

}  // namespace lumivale
