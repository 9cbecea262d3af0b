#pragma once
// Variable-length coding of quantised blocks and motion vector differences.

#include <cstdint>

#include "mpeg2enc/bit_writer.h"

namespace lumivale {

// Intra block: DC difference against dcPred (updated) with the luma (cc 0)
// or chroma size table, then the AC levels in alternate (or zigzag) scan
// with Table B-15 (intraVlc) or B-14, escapes for pairs without a code, end
// of block. `mask` is the raster-order mask of non-zero levels (bit 0, the
// DC, is ignored), as the quantisers return it.
void PutIntraBlock(CBitWriter& w, const int16_t* levels, uint64_t mask, int cc, int& dcPred, bool intraVlc,
                   bool alternateScan = true);
// Non-intra block: all 64 levels with Table B-14, the short first code for a
// leading +-1, escapes, end of block.
void PutNonIntraBlock(CBitWriter& w, const int16_t* levels, uint64_t mask, bool alternateScan = true);
// The raster-order mask of non-zero levels of a block.
uint64_t NonZeroMask(const int16_t* levels);
// One motion vector component difference for f_code rSize + 1 (1..5); the
// difference is wrapped into the f_code's range as a decoder unwraps it.
void PutMotionDelta(CBitWriter& w, int delta, int rSize = 4);
// The smallest f_code (1..5) whose range -16 * 2^(f - 1) .. 16 * 2^(f - 1) - 1
// holds every half-pel vector component from mostNegative to mostPositive.
int MotionFCode(int mostNegative, int mostPositive);
// Intra DC quantisation for 9-bit precision (8-bit when `nineBits` is
// false): F / 4 (F / 8) rounded half away from 0.
inline int QuantiseDc(int f, bool nineBits = true) {
    const int step = nineBits ? 4 : 8;
    return f >= 0 ? (f + step / 2) / step : -((step / 2 - f) / step);
}

}  // namespace lumivale
