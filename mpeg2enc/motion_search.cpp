#include "mpeg2enc/motion_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

namespace lumivale {

namespace {

// Half-pel ring positions 1..8 around the centre, in testing order.
constexpr int kRingX[9] = {0, -1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kRingY[9] = {0, -1, -1, -1, 0, 0, 1, 1, 1};

inline int Median3(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Approximate bits of one vector component difference (half-pel units) with
// a small f_code: the Table B-10 code length plus the sign.
inline uint32_t VectorBits(int d) {
    static constexpr uint8_t kBits[17] = {1, 3, 4, 5, 7, 8, 8, 8, 10, 10, 10, 11, 11, 11, 11, 11, 11};
    d = std::abs(d);
    if (d <= 16) return kBits[d];
    return 12 + 2 * uint32_t(31 - __builtin_clz(unsigned(d) >> 4));
}

}  // namespace

uint32_t CMotionSearch::IntraDeviation(const uint8_t* p, int stride) {
    return PlainPrimitives().deviation16(p, stride);
}

int32_t CMotionSearch::DecideMode(uint32_t cost, uint32_t deviation, bool zeroVector) {
    if (cost > kIntraBias && deviation + kIntraBias < cost) return kMbIntra;
    return zeroVector ? 0 : kMbForward;
}

MotionResult CMotionSearch::Search(const CYUV420Image& input, const CYUV420Image& reference, int mbx,
                                   int mby, const CFrame& cur, const CFrame& prev, int topRow,
                                   const CFrame* hints) const {
    const int W = input.width, H = input.height, stride = input.lumaStride;
    const int mbw = W / 16;
    const int n = mby * mbw + mbx;
    const int x0 = mbx * 16, y0 = mby * 16;
    const int minX = std::max(0, x0 - kRange), maxX = std::min(x0 + kRange - 1, W - 16);
    const int minY = std::max(0, y0 - kRange), maxY = std::min(y0 + kRange - 1, H - 16);
    const uint8_t* blk = input.Y + y0 * stride + x0;
    const uint8_t* ref = reference.Y;

    uint32_t best = kNoCandidate;
    int bx = x0, by = y0;
    // Candidates are compared by SAD plus the weighted bits of their vector
    // against the left neighbour's (what the slice predicts it from), so
    // that a vector barely better than its neighbours' does not cost more
    // in vector bits than it saves in residual.
    const int pvx = mbx > 0 ? cur.vectorX[n - 1] : 0, pvy = mbx > 0 ? cur.vectorY[n - 1] : 0;
    const uint32_t lambda = vectorCost_;
    auto pen = [&](int vx, int vy) { return lambda * (VectorBits(vx - pvx) + VectorBits(vy - pvy)); };
    // Positions measured already: the candidates and the moving rings
    // revisit about a third of their positions, and a revisited position can
    // never beat the best (it was measured against a best no lower), so it
    // is skipped without changing the result.
    // (A small direct-mapped table: a position whose slot another took is
    // simply measured again.)
    uint32_t visited[64];
    std::memset(visited, 0xFF, sizeof visited);
    auto eval = [&](int px, int py) -> bool {
        if (px < minX || px > maxX || py < minY || py > maxY) return false;
        const uint32_t key = uint32_t(px) << 16 | uint32_t(py);
        uint32_t& slot = visited[(uint32_t(px) * 8 + uint32_t(py)) & 63];
        if (slot == key) return false;
        slot = key;
        const uint32_t sad = prim_.sad16(ref + py * stride + px, blk, stride);
        if (sad >= best) return false;  // the vector's bits only add to it
        const uint32_t s = sad + pen(2 * (px - x0), 2 * (py - y0));
        if (s < best) {
            best = s;
            bx = px;
            by = py;
            return true;
        }
        return false;
    };
    auto evalVector = [&](int vx, int vy) { eval(x0 + (vx >> 1), y0 + (vy >> 1)); };

    const bool haveA = mbx > 0, haveB = mby > topRow;
    const int ax = haveA ? cur.vectorX[n - 1] : 0, ay = haveA ? cur.vectorY[n - 1] : 0;
    int bvx = 0, bvy = 0, cvx = 0, cvy = 0;
    if (haveB) {
        bvx = cur.vectorX[n - mbw];
        bvy = cur.vectorY[n - mbw];
        if (mbx < mbw - 1) {
            cvx = cur.vectorX[n - mbw + 1];
            cvy = cur.vectorY[n - mbw + 1];
        }
    }

    if (hints) {
        evalVector(hints->vectorX[n], hints->vectorY[n]);
        eval(x0, y0);
    } else [&] {
        // 1. Spatial prediction.
        if (haveB)
            evalVector(Median3(ax, bvx, cvx), Median3(ay, bvy, cvy));
        else if (haveA)
            evalVector(ax, ay);
        if (best < kEarlyStop) return;
        // 2. Zero vector.
        eval(x0, y0);
        if (best < kEarlyStop) return;
        // 3. Temporal: the co-located macroblock of the previous picture,
        // then its right and lower neighbours there (not searched yet in
        // this picture; they bring moving objects' vectors in from ahead).
        const int tx = prev.vectorX[n], ty = prev.vectorY[n];
        if (tx || ty) evalVector(tx, ty);
        if (mbx + 1 < mbw) evalVector(prev.vectorX[n + 1], prev.vectorY[n + 1]);
        if (mby + 1 < H / 16) evalVector(prev.vectorX[n + mbw], prev.vectorY[n + mbw]);
        if (best < kEarlyStop) return;
        // 4. The neighbours themselves.
        if (haveA && (ax || ay)) evalVector(ax, ay);
        if (haveB) {
            if (bvx || bvy) evalVector(bvx, bvy);
            if (cvx || cvy) evalVector(cvx, cvy);
        }
        if (best < kEarlyStop) return;
        // 5. Small diamond: the four neighbours of the best; when one wins,
        // the four around it are tried, until none does. (It found vectors
        // as good as the square ring that followed the direction of
        // improvement, with about a third fewer SADs.)
        for (;;) {
            const int cx = bx, cy = by;
            eval(cx - 1, cy);
            eval(cx + 1, cy);
            eval(cx, cy - 1);
            eval(cx, cy + 1);
            if (bx == cx && by == cy) break;
        }
    }();

    // 7. Half-pel refinement: the eight half-sample positions around the
    // integer best, each measured with the interpolation the prediction
    // will use (so a diagonal half-pel vector is only chosen when the
    // diagonal average itself is better).
    int hx = 0, hy = 0;
    // An exact integer match (a still background) leaves nothing to refine.
    if (halfPel_ && best != pen(2 * (bx - x0), 2 * (by - y0))) {
        const int cx = bx, cy = by;
        // Away from the picture's edges all eight are measured in one pass;
        // then the first lowest cost below the best is taken: the same choice
        // as trying them in turn, without a branch on each (on noisy pictures
        // they go either way).
        if (cx >= 1 && cy >= 1 && cx + 17 <= W && cy + 17 <= H) {
            uint32_t ring[8];
            prim_.sad16HalfRing(ref + cy * stride + cx, blk, stride, ring);
            const int ox = 2 * (cx - x0), oy = 2 * (cy - y0);
            int pick = 0;
            for (int i = 1; i <= 8; ++i) {
                const uint32_t s = ring[i - 1] + pen(ox + kRingX[i], oy + kRingY[i]);
                const bool better = s < best;
                best = better ? s : best;
                pick = better ? i : pick;
            }
            hx = kRingX[pick];
            hy = kRingY[pick];
        } else {
            for (int i = 1; i <= 8; ++i) {
                const int fx = 2 * cx + kRingX[i], fy = 2 * cy + kRingY[i];  // half-sample units
                const int ix = fx >> 1, iy = fy >> 1;
                if (ix < 0 || iy < 0 || ix + 16 + (fx & 1) > W || iy + 16 + (fy & 1) > H) continue;
                const uint8_t* p = ref + iy * stride + ix;
                uint32_t s = (fx & 1) && (fy & 1) ? prim_.sad16HalfXY(p, blk, stride)
                             : (fx & 1)           ? prim_.sad16HalfX(p, blk, stride)
                                                  : prim_.sad16HalfY(p, blk, stride);
                if (s >= best) continue;
                s += pen(fx - 2 * x0, fy - 2 * y0);
                if (s < best) {
                    best = s;
                    hx = kRingX[i];
                    hy = kRingY[i];
                }
            }
        }
    }
    MotionResult r;
    r.vx = 2 * (bx - x0) + hx;
    r.vy = 2 * (by - y0) + hy;
    r.cost = best - pen(r.vx, r.vy);  // the mode decision weighs the SAD alone
    return r;
}

uint64_t CMotionSearch::EstimateRows(const CYUV420Image& input, const CYUV420Image& reference, CFrame& cur,
                                     const CFrame& prev, int rowBegin, int rowEnd, const CFrame* hints) const {
    const int mbw = input.width / 16;
    uint64_t total = 0;
    for (int mby = rowBegin; mby < rowEnd; ++mby)
        for (int mbx = 0; mbx < mbw; ++mbx) {
            const int n = mby * mbw + mbx;
            // The next block of the input, which another core may have
            // written: its rows are fetched while this one is searched.
            if (mbx + 1 < mbw)
                for (int y = 0; y < 16; ++y)
                    _mm_prefetch(reinterpret_cast<const char*>(input.Y + (mby * 16 + y) * input.lumaStride +
                                                               (mbx + 1) * 16),
                                 _MM_HINT_T0);
            const MotionResult m = Search(input, reference, mbx, mby, cur, prev, rowBegin, hints);
            const bool zero = m.vx == 0 && m.vy == 0;
            int32_t type = 0;
            uint32_t cost = m.cost;
            if (m.cost > kIntraBias) {
                const uint32_t deviation =
                    prim_.deviation16(input.Y + mby * 16 * input.lumaStride + mbx * 16, input.lumaStride);
                type = DecideMode(m.cost, deviation, zero);
                if (type == kMbIntra) cost = deviation;
            } else {
                type = zero ? 0 : kMbForward;
            }
            total += cost;
            cur.mbType[n] = type;
            // Intra macroblocks keep a zero vector (it also seeds the
            // neighbours' and the next picture's candidates).
            cur.vectorX[n] = type == kMbIntra ? 0 : m.vx;
            cur.vectorY[n] = type == kMbIntra ? 0 : m.vy;
        }
    return total;
}

uint64_t CMotionSearch::EstimateBRows(const CYUV420Image& input, const CYUV420Image& past,
                                      const CYUV420Image& future, CFrame& cur, CFrame& backward,
                                      const CFrame& fwdSeed, const CFrame& bwdSeed, CYUV420Image& scratch,
                                      int rowBegin, int rowEnd, const CFrame* fwdHints,
                                      const CFrame* bwdHints) const {
    const int mbw = input.width / 16;
    const int stride = input.lumaStride;
    const uint32_t lambda = vectorCost_;
    uint64_t total = 0;
    for (int mby = rowBegin; mby < rowEnd; ++mby)
        for (int mbx = 0; mbx < mbw; ++mbx) {
            const int n = mby * mbw + mbx;
            const MotionResult f = Search(input, past, mbx, mby, cur, fwdSeed, rowBegin, fwdHints);
            const MotionResult b = Search(input, future, mbx, mby, backward, bwdSeed, rowBegin, bwdHints);
            cur.vectorX[n] = f.vx;
            cur.vectorY[n] = f.vy;
            backward.vectorX[n] = b.vx;
            backward.vectorY[n] = b.vy;
            // Each direction's vector is coded against its left neighbour's.
            const int pf = mbx > 0 ? n - 1 : -1;
            const uint32_t fBits = pf < 0 ? VectorBits(f.vx) + VectorBits(f.vy)
                                          : VectorBits(f.vx - cur.vectorX[pf]) + VectorBits(f.vy - cur.vectorY[pf]);
            const uint32_t bBits = pf < 0 ? VectorBits(b.vx) + VectorBits(b.vy)
                                          : VectorBits(b.vx - backward.vectorX[pf]) +
                                                VectorBits(b.vy - backward.vectorY[pf]);
            // The interpolated prediction: both found vectors, averaged.
            const size_t at = size_t(mby) * 16 * size_t(stride) + size_t(mbx) * 16;
            auto predictLuma = [&](const CYUV420Image& ref, int vx, int vy, uint8_t* dst) {
                const uint8_t* src = ref.Y + (mby * 16 + (vy >> 1)) * stride + mbx * 16 + (vx >> 1);
                prim_.predict(src, dst + at, stride, 16, vx & 1, vy & 1);
            };
            predictLuma(past, f.vx, f.vy, scratch.Y);
            predictLuma(future, b.vx, b.vy, scratch.work1);
            AverageBlock(scratch.Y + at, scratch.work1 + at, stride, 16, 16);
            const uint32_t both = prim_.sad16(scratch.Y + at, input.Y + at, stride);
            // Macroblock type bits: 2 interpolated, 3 backward, 4 forward.
            const uint64_t costF = f.cost + uint64_t(lambda) * (fBits + 4);
            const uint64_t costB = b.cost + uint64_t(lambda) * (bBits + 3);
            const uint64_t costI = both + uint64_t(lambda) * (fBits + bBits + 2);
            int32_t type = kMbForward | kMbBackward;
            uint32_t sad = both;
            if (costF < costI && costF <= costB) {
                type = kMbForward;
                sad = f.cost;
            } else if (costB < costI && costB < costF) {
                type = kMbBackward;
                sad = b.cost;
            }
            if (sad > kIntraBias) {
                const uint32_t deviation = prim_.deviation16(input.Y + at, stride);
                if (DecideMode(sad, deviation, false) == kMbIntra) {
                    type = kMbIntra;
                    sad = deviation;
                }
            }
            cur.mbType[n] = type;
            total += sad;
        }
    return total;
}

namespace {

void Predict(const EncoderPrimitives& prim, const uint8_t* plane, int stride, int x, int y, int vx, int vy,
             uint8_t* dst, int size) {
    const uint8_t* src = plane + (y + (vy >> 1)) * stride + x + (vx >> 1);
    prim.predict(src, dst, stride, size, vx & 1, vy & 1);
}

}  // namespace

void PredictMacroblock(const EncoderPrimitives& prim, const CYUV420Image& reference, CYUV420Image& dst, int mbx,
                       int mby, int32_t mbType, int vx, int vy) {
    const int x0 = mbx * 16, y0 = mby * 16;
    uint8_t* yd = dst.Y + y0 * dst.lumaStride + x0;
    uint8_t* cbd = dst.Cb + (y0 / 2) * dst.chromaStride + x0 / 2;
    uint8_t* crd = dst.Cr + (y0 / 2) * dst.chromaStride + x0 / 2;
    if (mbType & kMbIntra) {
        for (int y = 0; y < 16; ++y) std::memset(yd + y * dst.lumaStride, 128, 16);
        for (int y = 0; y < 8; ++y) {
            std::memset(cbd + y * dst.chromaStride, 128, 8);
            std::memset(crd + y * dst.chromaStride, 128, 8);
        }
        return;
    }
    if (!(mbType & kMbForward)) vx = vy = 0;
    Predict(prim, reference.Y, reference.lumaStride, x0, y0, vx, vy, yd, 16);
    // Chroma vectors: half the luma vector, truncated toward zero.
    const int cvx = vx / 2, cvy = vy / 2;
    Predict(prim, reference.Cb, reference.chromaStride, x0 / 2, y0 / 2, cvx, cvy, cbd, 8);
    Predict(prim, reference.Cr, reference.chromaStride, x0 / 2, y0 / 2, cvx, cvy, crd, 8);
}

void AverageBlock(uint8_t* dst, const uint8_t* src, int stride, int width, int rows) {
    for (int y = 0; y < rows; ++y, dst += stride, src += stride) {
        if (width == 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_avg_epu8(a, b));
        } else {
            for (int x = 0; x < width; ++x) dst[x] = uint8_t((dst[x] + src[x] + 1) >> 1);
        }
    }
}

void PredictBMacroblock(const EncoderPrimitives& prim, const CYUV420Image& past, const CYUV420Image& future,
                        CYUV420Image& dst, int mbx, int mby, int32_t mbType, int vx, int vy, int bx, int by) {
    const bool fwd = (mbType & kMbForward) != 0, bwd = (mbType & kMbBackward) != 0;
    if (!(fwd && bwd)) {
        if (fwd)
            PredictMacroblock(prim, past, dst, mbx, mby, kMbForward, vx, vy);
        else
            PredictMacroblock(prim, future, dst, mbx, mby, kMbForward, bx, by);
        return;
    }
    PredictMacroblock(prim, past, dst, mbx, mby, kMbForward, vx, vy);
    // The backward prediction goes to the work planes at the same places
    // (chroma: Cb in the first quarter of work2, Cr in the second), then
    // is averaged in.
    const int x0 = mbx * 16, y0 = mby * 16;
    const size_t l = size_t(y0) * size_t(dst.lumaStride) + size_t(x0);
    const size_t c = size_t(y0 / 2) * size_t(dst.chromaStride) + size_t(x0 / 2);
    Predict(prim, future.Y, future.lumaStride, x0, y0, bx, by, dst.work1 + l, 16);
    Predict(prim, future.Cb, future.chromaStride, x0 / 2, y0 / 2, bx / 2, by / 2, dst.work2 + c, 8);
    Predict(prim, future.Cr, future.chromaStride, x0 / 2, y0 / 2, bx / 2, by / 2, dst.work2 + dst.chromaSize + c, 8);
    AverageBlock(dst.Y + l, dst.work1 + l, dst.lumaStride, 16, 16);
    AverageBlock(dst.Cb + c, dst.work2 + c, dst.chromaStride, 8, 8);
    AverageBlock(dst.Cr + c, dst.work2 + dst.chromaSize + c, dst.chromaStride, 8, 8);
}

}  // namespace lumivale
