#include "mpeg2enc/coefficient_coder.h"

#include <cstdlib>

#include "mpeg2enc/quant_tables.h"
#include "mpeg2enc/vlc_tables.h"

namespace lumivale {

namespace {

inline void PutVlc(CBitWriter& w, const Vlc& v) { w.Put(v.code, v.len); }

inline int BitLength(int a) {
    int n = 0;
    while (a) ++n, a >>= 1;
    return n;
}

// Scan position of each raster index.
struct InverseScan {
    const uint8_t* scan;
    uint8_t pos[64];
    // The scan-order mask of each raster byte's 256 bit patterns, so that a
    // dense block's mask takes eight look-ups instead of one per level.
    uint64_t byteMask[8][256];
    explicit InverseScan(const uint8_t* order) : scan(order) {
        for (int i = 0; i < 64; ++i) pos[scan[i]] = uint8_t(i);
        for (int b = 0; b < 8; ++b)
            for (int m = 0; m < 256; ++m) {
                uint64_t v = 0;
                for (int k = 0; k < 8; ++k)
                    if (m & (1 << k)) v |= uint64_t(1) << pos[8 * b + k];
                byteMask[b][m] = v;
            }
    }
    uint64_t ScanMask(uint64_t rasterMask) const {
        uint64_t scanMask = 0;
        uint64_t rest = rasterMask;  // more than eight levels?
        for (int i = 0; i < 8; ++i) rest &= rest - 1;
        if (rest) {
            for (int b = 0; b < 8; ++b) scanMask |= byteMask[b][(rasterMask >> (8 * b)) & 0xFF];
        } else {
            for (uint64_t m = rasterMask; m; m &= m - 1) scanMask |= uint64_t(1) << pos[__builtin_ctzll(m)];
        }
        return scanMask;
    }
};
const InverseScan kInverseAlternate(kAlternateScan);
const InverseScan kInverseZigzag(kZigzagScan);

// Tables B-14 and B-15 with room for the sign bit: code << 1 and length + 1
// (0: the pair needs an escape), looked up without bounds checks.
struct SignedRunLevel {
    struct Entry {
        uint16_t bits;
        uint8_t len;
    };
    Entry e[2][kVlcMaxRun][kVlcMaxLevel];
    SignedRunLevel() {
        for (int t = 0; t < 2; ++t)
            for (int run = 0; run < kVlcMaxRun; ++run)
                for (int level = 0; level < kVlcMaxLevel; ++level) {
                    const Vlc& v = RunLevelCode(t, run, level);
                    e[t][run][level] = v.len ? Entry{uint16_t(v.code << 1), uint8_t(v.len + 1)} : Entry{0, 0};
                }
    }
};
// Built on first use: the tables it copies belong to another file, whose
// static objects may not be built yet while this file's are.
const SignedRunLevel& SignedRunLevels() {
    static const SignedRunLevel t;
    return t;
}

// Only the non-zero levels are visited: the raster mask becomes a scan-order
// mask whose set bits give the runs directly.
void PutRunLevels(CBitWriter& w, const int16_t* blk, uint64_t rasterMask, int start, int table, bool shortFirst,
                  const InverseScan& inverse) {
    const uint8_t* scan = inverse.scan;
    uint64_t scanMask = inverse.ScanMask(rasterMask);
    if (start) scanMask &= ~((uint64_t(1) << start) - 1);
    const auto& codes = SignedRunLevels().e[table];
    // At most 64 escapes of 24 bits and the end of block.
    CBitWriter::Open o = w.OpenFor(200);
    int prev = start - 1;
    if (shortFirst && (scanMask & 1)) {
        // A leading +-1 at run 0 has its own short code, 1 s.
        const int lv = blk[scan[0]];
        if (lv == 1 || lv == -1) {
            CBitWriter::Put(o, 2 | (lv < 0 ? 1 : 0), 2);
            scanMask &= scanMask - 1;
            prev = 0;
        }
    }
    for (; scanMask; scanMask &= scanMask - 1) {
        const int pos = __builtin_ctzll(scanMask);
        const int run = pos - prev - 1;
        prev = pos;
        const int lv = blk[scan[pos]];
        const unsigned a = unsigned(lv < 0 ? -lv : lv);
        const uint32_t sign = lv < 0 ? 1 : 0;
        if (run < kVlcMaxRun && a < unsigned(kVlcMaxLevel) && codes[run][a].len) {
            CBitWriter::Put(o, codes[run][a].bits | sign, codes[run][a].len);
        } else {
            // Escape, 6-bit run, 12-bit level: 24 bits in one field.
            CBitWriter::Put(o, (uint32_t(kEscape.code) << 18) | (uint32_t(run) << 12) | (uint32_t(lv) & 0xFFF),
                            kEscape.len + 18);
        }
    }
    CBitWriter::Put(o, kEndOfBlock[table].code, kEndOfBlock[table].len);
    w.Close(o);
}

}  // namespace

uint64_t NonZeroMask(const int16_t* levels) {
    uint64_t m = 0;
    for (int k = 0; k < 64; ++k) m |= uint64_t(levels[k] != 0) << k;
    return m;
}

void PutIntraBlock(CBitWriter& w, const int16_t* levels, uint64_t mask, int cc, int& dcPred, bool intraVlc,
                   bool alternateScan) {
    const int diff = levels[0] - dcPred;
    dcPred = levels[0];
    const int size = BitLength(std::abs(diff));
    PutVlc(w, cc == 0 ? kDcSizeLuma[size] : kDcSizeChroma[size]);
    if (size) w.Put(uint32_t(diff >= 0 ? diff : diff + (1 << size) - 1), size);
    PutRunLevels(w, levels, mask, 1, intraVlc ? 1 : 0, false, alternateScan ? kInverseAlternate : kInverseZigzag);
}

void PutNonIntraBlock(CBitWriter& w, const int16_t* levels, uint64_t mask, bool alternateScan) {
    PutRunLevels(w, levels, mask, 0, 0, true, alternateScan ? kInverseAlternate : kInverseZigzag);
}

void PutMotionDelta(CBitWriter& w, int delta, int rSize) {
    const int f = 1 << rSize;
    if (delta > 16 * f - 1) delta -= 32 * f;
    if (delta < -16 * f) delta += 32 * f;
    if (delta == 0) {
        PutVlc(w, kMotionCode[0]);
        return;
    }
    const int v = std::abs(delta) + f - 1;
    PutVlc(w, kMotionCode[v >> rSize]);
    w.Put(delta < 0 ? 1 : 0, 1);
    if (rSize) w.Put(uint32_t(v & (f - 1)), rSize);
}

int MotionFCode(int mostNegative, int mostPositive) {
    for (int f = 1; f < 5; ++f) {
        const int range = 16 << (f - 1);
        if (mostNegative >= -range && mostPositive <= range - 1) return f;
    }
    return 5;
}

}  // namespace lumivale
