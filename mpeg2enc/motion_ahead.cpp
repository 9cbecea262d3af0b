// The encoder's search run ahead of it by a picture source (CMotionAhead).

#include <algorithm>

#include "mpeg2enc/frame.h"
#include "mpeg2enc/motion_search.h"
#include "mpeg2enc/picture_source.h"
#include "mpeg2enc/primitives.h"

namespace lumivale {

namespace {

class CFrameMotionAhead : public CMotionAhead {
public:
    bool Allocate(int width, int height) { return frames_[0].Allocate(width, height) && frames_[1].Allocate(width, height); }

    bool Search(const CYUV420Image& picture, const CYUV420Image* previous, std::vector<int32_t>& x,
                std::vector<int32_t>& y) override {
        CFrame& cur = frames_[cur_];
        CFrame& prev = frames_[1 - cur_];
        const int n = cur.macroblocks;
        if (picture.width != cur.image.width || picture.height != cur.image.height) return false;
        cur_ = 1 - cur_;
        if (!previous || previous->width != picture.width || previous->height != picture.height) {
            // No picture to search in: no vectors to offer the next one either.
            std::fill(cur.vectorX, cur.vectorX + n, 0);
            std::fill(cur.vectorY, cur.vectorY + n, 0);
            return false;
        }
        // Whole samples only: the encoder takes the half-sample step itself.
        const CMotionSearch search(Primitives(), false, CMotionSearch::VectorCostFor(0));
        search.EstimateRows(picture, *previous, cur, prev, 0, picture.height / 16);
        x.assign(cur.vectorX, cur.vectorX + n);
        y.assign(cur.vectorY, cur.vectorY + n);
        return true;
    }

private:
    CFrame frames_[2];  // the searched picture's vectors and the previous one's
    int cur_ = 0;
};

}  // namespace

std::unique_ptr<CMotionAhead> MakeMotionAhead(int width, int height) {
    auto search = std::make_unique<CFrameMotionAhead>();
    if (!search->Allocate(width, height)) return nullptr;
    return search;
}

}  // namespace lumivale
