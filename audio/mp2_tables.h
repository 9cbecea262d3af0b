#pragma once
// Tables of ISO/IEC 11172-3 used by the Layer II encoder and frame scanner.

#include <cstdint>

namespace lumivale::mp2 {

inline constexpr int kSubbands = 32;
// Table B.2a (48 kHz, 56 to 192 kbit/s per channel): 27 coded sub-bands.
inline constexpr int kSbLimit = 27;
inline constexpr int kFrameSamples = 1152;
inline constexpr int kFrameBytes = 1152;  // 384 kbit/s at 48 kHz, no padding

// Layer II bit rates in kbit/s by bit-rate index (MPEG-1).
extern const int kBitRates[16];

// Analysis window C[i] of Table C.1, i = 0..511.
extern const float kAnalysisWindow[512];

// A quantisation class of Table B.4.
struct QuantClass {
    int levels;
    int bits;      // bits per codeword (per three samples when grouped)
    bool grouped;  // three samples share one codeword
    float snr;     // dB, Table C.5
};
// Classes 1..17; index 0 is "no allocation".
extern const QuantClass kQuantClasses[18];

// Table B.2a: bits of the allocation field per sub-band, and the class coded
// by each allocation value.
extern const int kAllocBits[kSbLimit];
extern const uint8_t kAllocClass[kSbLimit][16];
// Number of allocation values in use for a sub-band (2^nbal).
inline int AllocSteps(int sb) { return 1 << kAllocBits[sb]; }

// Table B.1 scale factors: 2^(1 - i/3), i = 0..62.
extern const float kScaleFactors[63];

}  // namespace lumivale::mp2
