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

void PutRunLevels(CBitWriter& w, const int16_t* blk, int start, int table, bool shortFirst) {
    int run = 0;
    bool first = shortFirst;
    for (int i = start; i < 64; ++i) {
        const int lv = blk[kAlternateScan[i]];
        if (!lv) {
            ++run;
            continue;
        }
        const int a = std::abs(lv);
        const uint32_t sign = lv < 0 ? 1 : 0;
        if (first && run == 0 && a == 1) {
            w.Put(2 | sign, 2);  // 1 s
        } else {
            const Vlc& v = RunLevelCode(table, run, a);
            if (v.len) {
                w.Put((uint32_t(v.code) << 1) | sign, v.len + 1);
            } else {
                PutVlc(w, kEscape);
                w.Put(uint32_t(run), 6);
                w.Put(uint32_t(lv) & 0xFFF, 12);
            }
        }
        first = false;
        run = 0;
    }
    PutVlc(w, kEndOfBlock[table]);
}

}  // namespace

void PutIntraBlock(CBitWriter& w, const int16_t* levels, int cc, int& dcPred, bool intraVlc) {
    const int diff = levels[0] - dcPred;
    dcPred = levels[0];
    const int size = BitLength(std::abs(diff));
    PutVlc(w, cc == 0 ? kDcSizeLuma[size] : kDcSizeChroma[size]);
    if (size) w.Put(uint32_t(diff >= 0 ? diff : diff + (1 << size) - 1), size);
    PutRunLevels(w, levels, 1, intraVlc ? 1 : 0, false);
}

void PutNonIntraBlock(CBitWriter& w, const int16_t* levels) { PutRunLevels(w, levels, 0, 0, true); }

void PutMotionDelta(CBitWriter& w, int delta) {
    constexpr int kRSize = 4, kF = 1 << kRSize;
    if (delta > 16 * kF - 1) delta -= 32 * kF;
    if (delta < -16 * kF) delta += 32 * kF;
    if (delta == 0) {
        PutVlc(w, kMotionCode[0]);
        return;
    }
    const int v = std::abs(delta) + kF - 1;
    PutVlc(w, kMotionCode[v >> kRSize]);
    w.Put(delta < 0 ? 1 : 0, 1);
    w.Put(uint32_t(v & (kF - 1)), kRSize);
}

}  // namespace lumivale
