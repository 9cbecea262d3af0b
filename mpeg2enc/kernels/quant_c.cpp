// Plain quantisers (the inverse quantisers are quant_tables.cpp's own).

#include "mpeg2enc/kernels/kernels.h"
#include "mpeg2enc/quant_tables.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumivale::mpeg2_kernels {

// Each level is (32|f| + 3/4 of product) * recip >> 18, clamped to kMaxLevel, with f's sign
// restored. Bit k of the returned mask is set when coefficient k is nonzero.
uint64_t QuantIntraC(int16_t* block, const uint16_t* product, const uint32_t* recip) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        const int f = block[k];
        const uint32_t a = uint32_t(f < 0 ? -f : f);
        const uint64_t t = uint64_t(32 * a + ((3u * product[k]) >> 2));
        const int q = int(std::min<uint64_t>((t * recip[k]) >> 18, kMaxLevel));
        block[k] = int16_t(f < 0 ? -q : q);
        mask |= uint64_t(q != 0) << k;
    }
    return mask;
}

uint64_t QuantNonIntraC(int16_t* block, const uint16_t* weight, const uint32_t* recip, const uint16_t*) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        const int f = block[k];
        const uint32_t a = uint32_t(f < 0 ? -f : f);
        // The rounding offset here is half the weight, and the product below is shifted by 17
        // rather than 18.
        const uint64_t t = uint64_t(16 * a + (weight[k] >> 1u));
        const int q = int(std::min<uint64_t>((t * recip[k]) >> 17, kMaxLevel));
        block[k] = int16_t(f < 0 ? -q : q);
        mask |= uint64_t(q != 0) << k;
    }
    return mask;
}

}  // namespace lumivale::mpeg2_kernels
