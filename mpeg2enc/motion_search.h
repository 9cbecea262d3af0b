#pragma once
// Predictive motion search for P and B pictures: neighbour and temporal
// candidates, a small-diamond refinement, and a half-pel step; then the
// intra / zero-vector / motion-compensated decision (for B pictures forward,
// backward or interpolated) and the prediction.

#include <algorithm>
#include <cstdint>

#include "mpeg2enc/primitives.h"
#include "mpeg2enc/frame.h"
#include "picture/yuv_image.h"

namespace lumivale {

struct MotionResult {
    int vx = 0, vy = 0;  // half-pel units
    uint32_t cost = 0;
};

class CMotionSearch {
public:
    static constexpr int kRange = 127;
    static constexpr uint32_t kEarlyStop = 32;
    static constexpr uint32_t kNoCandidate = 65536;
    // Intra coding is chosen when the macroblock's deviation is below the
    // prediction's SAD by more than this. (At 800 no macroblock of a noisy
    // picture was coded intra, though intra cost fewer bits for the same
    // quality: its prediction's SAD lies only 5-10 % above the deviation.)
    static constexpr uint32_t kIntraBias = 50;

    // vectorCost: weight of a vector's bits against SAD when candidates are
    // compared (0: SAD alone).
    CMotionSearch(const EncoderPrimitives& prim, bool halfPel, uint32_t vectorCost = 0)
        : prim_(prim), halfPel_(halfPel), vectorCost_(vectorCost) {}
    // The vector cost the encoder uses at a quantiser (4 up to quantiser 19,
    // where it was measured to pay best, then a quarter of the quantiser).
    static uint32_t VectorCostFor(int quantiser) { return uint32_t(std::max(4, quantiser / 4)); }

    // Searches macroblock (mbx, mby) of `input` in `reference`; `cur` holds
    // the vectors of the macroblocks already searched in this picture and
    // `prev` those of the previous picture (both in half-pel units). Rows
    // above `topRow` are not used as candidates, so that bands of rows can
    // be searched at the same time.
    // With `hints` (vectors found for this picture elsewhere, say on the
    // source pictures) only the hint's whole-sample position and the zero
    // vector are candidates, then the half-sample step as usual.
    MotionResult Search(const CYUV420Image& input, const CYUV420Image& reference, int mbx, int mby,
                        const CFrame& cur, const CFrame& prev, int topRow = 0,
                        const CFrame* hints = nullptr) const;

    // Search, then the mode decision; fills mbType and the vectors of `cur`
    // for every macroblock of rows [rowBegin, rowEnd), using no vector of
    // the rows above rowBegin. Returns the rows' cost: the SAD of each
    // predicted macroblock and the deviation of each intra one, summed (how
    // hard the picture is to code, for the rate control).
    uint64_t EstimateRows(const CYUV420Image& input, const CYUV420Image& reference, CFrame& cur,
                          const CFrame& prev, int rowBegin, int rowEnd, const CFrame* hints = nullptr) const;

    // The B picture's search and decision for rows [rowBegin, rowEnd):
    // forward vectors (from `past`) into cur.vectorX/Y, backward ones (from
    // `future`) into backward.vectorX/Y, each search seeded with the
    // candidates of fwdSeed / bwdSeed (the future reference's vectors scaled
    // to the distances) and hinted, when given, like Search. cur.mbType gets
    // kMbIntra, or kMbForward and/or kMbBackward (both: the average of the
    // two predictions), whichever costs least by SAD plus the weighted bits
    // of its vectors. `scratch` (an image of the input's size, whose rows
    // are not otherwise in use) holds the predictions measured. Returns the
    // rows' cost as EstimateRows does.
    uint64_t EstimateBRows(const CYUV420Image& input, const CYUV420Image& past, const CYUV420Image& future,
                           CFrame& cur, CFrame& backward, const CFrame& fwdSeed, const CFrame& bwdSeed,
                           CYUV420Image& scratch, int rowBegin, int rowEnd, const CFrame* fwdHints = nullptr,
                           const CFrame* bwdHints = nullptr) const;

    // Sum of |p - mean| over a 16x16 block (mean truncated); the plain form
    // of EncoderPrimitives::deviation16.
    static uint32_t IntraDeviation(const uint8_t* p, int stride);
    // The mode the decision gives for a searched macroblock.
    static int32_t DecideMode(uint32_t cost, uint32_t deviation, bool zeroVector);

private:
    const EncoderPrimitives& prim_;
    bool halfPel_;
    uint32_t vectorCost_;
};

// Builds the prediction of one macroblock into `dst` (luma 16x16 at the
// macroblock's place and both 8x8 chroma blocks), from `reference`.
void PredictMacroblock(const EncoderPrimitives& prim, const CYUV420Image& reference, CYUV420Image& dst, int mbx,
                       int mby, int32_t mbType, int vx, int vy);
// The prediction of a B picture's macroblock of type kMbForward and/or
// kMbBackward: from `past` with (vx, vy), from `future` with (bx, by), or
// the two averaged ((a + b + 1) >> 1), into `dst`; the work planes of `dst`
// hold the backward prediction on the way.
void PredictBMacroblock(const EncoderPrimitives& prim, const CYUV420Image& past, const CYUV420Image& future,
                        CYUV420Image& dst, int mbx, int mby, int32_t mbType, int vx, int vy, int bx, int by);
// dst = (dst + src + 1) >> 1 over a width x rows block (width 8 or 16).
void AverageBlock(uint8_t* dst, const uint8_t* src, int stride, int width, int rows);

}  // namespace lumivale
