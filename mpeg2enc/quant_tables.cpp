/*
 * Holds the constant tables and the arithmetic behind quantisation: the mapping between quantiser
 * values and non-linear scale codes, the parser for matrices given as text, the per-quantiser rows
 * CQuantTables precomputes from two matrices, and the reference inverse quantisers. The
 * constructor only allocates the rows, so Build must run before Intra or NonIntra is read, and
 * each call rewrites both kinds. The dequantisers read the product rows Build fills.
 */
#include "mpeg2enc/quant_tables.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace lumivale {

const Matrix kDefaultIntraMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

const uint8_t kZigzagScan[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const uint8_t kAlternateScan[64] = {0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
                                    41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
                                    51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
                                    53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

namespace {
// ISO/IEC 13818-2 Table 7-6, q_scale_type 1.
constexpr int kNonLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12,
                                     14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 44,
                                     48, 52, 56, 64, 72, 80, 88, 96, 104, 112};
}  // namespace

// Starts at code 18, whose scale is 32, and steps up while the next scale still fits, giving the
// largest code not above the quantiser: 50 passes 36, 40, 44 and 48 and stops before 52 at code
// 22, and anything from 112 up stops at code 31.
static int NonLinearCodeAbove32(int quantiser) {
    int code = 18;
    while (code < 31 && kNonLinearScale[code + 1] <= quantiser) ++code;
    return code;
}

// Codes outside 0..31 read the nearest end of the table.
int NonLinearScale(int code) { return kNonLinearScale[std::clamp(code, 0, 31)]; }

int NonLinearCode(int quantiser) {
    // Quantiser value 1..112 -> quantiser_scale_code.
    static constexpr int kCode[33] = {1,  1,  2,  3,  4,  5,  6,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12,
                                      12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 17, 17, 17, 18, 18, 18};
    // Values below 1 take code 1, and 1..32 read the table: 9 gives code 8 (scale 8), and 27 gives
    // code 17 (scale 28).
    if (quantiser < 1) return 1;
    if (quantiser > 32) return NonLinearCodeAbove32(quantiser);
    return kCode[quantiser];
}

bool ParseMatrixText(const std::string& text, const Matrix& fallback, Matrix& out, bool* loaded) {
    std::string t;
    // Blanks are dropped before the keyword test as well, so a spaced-out "default" also selects
    // the fallback.
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') t += c;
    std::string lower = t;
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "default") {
        out = fallback;
        if (loaded) *loaded = false;
        return true;
    }
    if (t.size() != 128) return false;
    // Filled in a local so that a failure part-way leaves out as it was.
    Matrix m{};
    for (int i = 0; i < 64; ++i) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = t[size_t(2 * i + j)];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            // High digit first: the pair 1A gives 1 * 16 + 10 = 26.
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
        }
        // A zero weight would make every level infinite; the syntax forbids it.
        if (v == 0) return false;
        m[size_t(i)] = uint8_t(v);
    }
    out = m;
    if (loaded) *loaded = true;
    return true;
}

CQuantTables::CQuantTables()
    : intra_(AllocAligned<QuantRows>(1)), nonIntra_(AllocAligned<QuantRows>(1)) {}

void CQuantTables::Build(const Matrix& intra, const Matrix& nonIntra) {
    for (int kind = 0; kind < 2; ++kind) {
        QuantRows& r = kind == 0 ? intra_[0] : nonIntra_[0];
        const Matrix& w = kind == 0 ? intra : nonIntra;
        for (int k = 0; k < 64; ++k) {
            r.weight[k] = w[size_t(k)];
            r.halfWeight[k] = kind == 0 ? w[size_t(k)] : uint16_t(w[size_t(k)] >> 1);
            r.reciprocal[0][k] = 0;
            r.product[0][k] = 0;
            for (int q = 1; q <= kMaxQuantiser; ++q) {
                // For example, q = 2 with W = 16 gives reciprocal 131072 / 32 = 4096 and product
                // 32.
                r.reciprocal[q][k] = uint32_t((1u << 17) / (uint32_t(q) * w[size_t(k)]));
                r.product[q][k] = uint16_t(q * w[size_t(k)]);
                // The non-intra rule: ((16 a + (W >> 1)) R) >> 17 >= 1.
                uint32_t a = 0;
                while (a < 32767 && ((uint64_t(16 * a + (w[size_t(k)] >> 1)) * r.reciprocal[q][k]) >> 17) == 0) ++a;
                // Found one step at a time: for W = 16 and q = 2, a = 1 gives (24 * 4096) >> 17 =
                // 0 and a = 2 gives 1, so 2 is stored. The search gives up at 32767.
                r.firstNonZero[q][k] = uint16_t(a);
            }
        }
        // Runs after the position loop because it needs the whole kind's rows. A least of 2, for
        // example, gives emptyBelow 4.
        for (int q = 0; q <= kMaxQuantiser; ++q) {
            int least = 32767;
            for (int k = 0; k < 64; ++k) least = std::min<int>(least, r.firstNonZero[q][k]);
            // Sum < 4 (least - 1) gives |F| <= sum / 4 + 1 < least; a block
            // with no residual at all is empty whatever the quantiser.
            r.emptyBelow[q] = uint16_t(q == 0 ? 1 : std::clamp(4 * (least - 1), 1, 65535));
        }
    }
}

namespace {
// Flips bit 0 of the last coefficient when the sum is even, which makes the sum odd: a sum of 10
// turns a block[63] of 0 into 1.
inline void Mismatch(int16_t* block, int sum) {
    if ((sum & 1) == 0) block[63] = int16_t(block[63] ^ 1);
}
inline int Sat(int v) { return std::clamp(v, -2048, 2047); }
}  // namespace

void DequantiseIntra(int16_t* block, const uint16_t* product) {
    int sum = 0;
    // The DC level is scaled by a fixed 4 rather than by the matrix, and is saturated before it
    // joins the parity sum.
    const int dc = Sat(4 * block[0]);
    for (int k = 1; k < 64; ++k) {
        const int q = block[k];
        if (!q) continue;
        // |QF| q W / 16: level 3 with product 32 gives 96 >> 4 = 6. The saturated value is what
        // enters the sum.
        const int v = (std::abs(q) * product[k]) >> 4;
        block[k] = int16_t(Sat(q < 0 ? -v : v));
        sum += block[k];
    }
    block[0] = int16_t(dc);
    Mismatch(block, sum + dc);
}

void DequantiseLoneIntraDc(int16_t* block) {
    // With every AC level zero, the parity sum is the DC alone.
    block[0] = int16_t(Sat(4 * block[0]));
    Mismatch(block, block[0]);
}

// (2|QF| + 1) q W / 32, exactly as a decoder computes it, so that the
// reconstruction the encoder predicts from never drifts from the decoder's.
void DequantiseNonIntra(int16_t* block, const uint16_t* product, uint64_t mask) {
    int sum = 0;
    // Visits only the set bits, lowest first, clearing each one after use; positions outside the
    // mask are not touched.
    for (; mask; mask &= mask - 1) {
        const int k = __builtin_ctzll(mask);
        const int q = block[k];
        // For example, level -2 with product 32 gives (5 * 32) >> 5 = 5, which is stored as -5.
        const int v = ((2 * std::abs(q) + 1) * product[k]) >> 5;
        block[k] = int16_t(Sat(q < 0 ? -v : v));
        sum += block[k];
    }
    Mismatch(block, sum);
}

}  // namespace lumivale
