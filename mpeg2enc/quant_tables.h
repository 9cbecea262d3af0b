#pragma once
// Quantiser matrices, scan orders, the non-linear quantiser scale and the
// per-quantiser reciprocal and product rows the quantisers work from.

#include <array>
#include <cstdint>
#include <string>

#include "core/aligned_buffer.h"

namespace lumivale {

using Matrix = std::array<uint8_t, 64>;  // raster order

// ISO/IEC 13818-2 default intra matrix (raster order).
extern const Matrix kDefaultIntraMatrix;
// Scan position -> raster index.
extern const uint8_t kZigzagScan[64];
extern const uint8_t kAlternateScan[64];

// Non-linear quantiser_scale_code for a quantiser value 1..112 (the
// encoder's fixed mapping: 9 -> 8, 11 -> 10, ..., 25 and 26 -> 24, 27 and
// 29 -> 28, 30 and 31 -> 32; above 32 the largest scale not above it), and
// the scale of a code 0..31.
int NonLinearCode(int quantiser);
int NonLinearScale(int code);
// The value a quantiser becomes once mapped onto the non-linear scale.
inline int NonLinearQuantiser(int quantiser) { return NonLinearScale(NonLinearCode(quantiser)); }

// "Default" (any case) selects `fallback`; otherwise 64 hexadecimal byte pairs
// in row order, blanks, tabs and line breaks between digits skipped. A text
// that is neither, or holds a zero weight, fails (the matrix is unchanged).
bool ParseMatrixText(const std::string& text, const Matrix& fallback, Matrix& out, bool* loaded = nullptr);

// The largest quantiser_scale of the non-linear scale.
inline constexpr int kMaxQuantiser = 112;

// Rows per matrix kind, 128-byte aligned. Index q runs 1..kMaxQuantiser.
struct QuantRows {
    uint16_t weight[64];            // W
    uint16_t halfWeight[64];        // W (intra) or W >> 1 (non-intra)
    uint32_t reciprocal[kMaxQuantiser + 1][64];  // trunc(2^17 / (q W))
    uint16_t product[kMaxQuantiser + 1][64];     // q W
    // Non-intra only: the smallest |F| that quantises to a non-zero level,
    // so a block below it everywhere is known to be empty at once.
    uint16_t firstNonZero[kMaxQuantiser + 1][64];
    // Non-intra only: a residual block whose absolute values sum to less
    // than this quantises to nothing, so it needs no transform. (No
    // coefficient of the forward DCT exceeds a quarter of that sum plus one:
    // its basis values are at most 0.4904 / 2^13 scaled, 0.2405 for both
    // passes, and each pass rounds once.)
    uint16_t emptyBelow[kMaxQuantiser + 1];
};

class CQuantTables {
public:
    CQuantTables();
    void Build(const Matrix& intra, const Matrix& nonIntra);
    const QuantRows& Intra() const { return intra_[0]; }
    const QuantRows& NonIntra() const { return nonIntra_[0]; }

private:
    AlignedPtr<QuantRows> intra_, nonIntra_;
};

// Inverse quantisation with saturation and mismatch control (in place).
void DequantiseIntra(int16_t* block, const uint16_t* product);
// DequantiseIntra of a block whose levels are all zero but the DC: only
// block[0] and block[63] (mismatch control's) are written.
void DequantiseLoneIntraDc(int16_t* block);
// `mask`: the raster-order mask of non-zero levels (only those are visited).
void DequantiseNonIntra(int16_t* block, const uint16_t* product, uint64_t mask);

}  // namespace lumivale
