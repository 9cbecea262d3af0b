#include "mpeg2enc/rate_controller.h"

#include <algorithm>
#include <cmath>

#include "mpeg2enc/quant_tables.h"

namespace lumivale {

void CRateController::ResetRate(double targetBitRate, double frameRate) {
    frameRate_ = frameRate > 0 ? frameRate : 29.97;
    minQuantiser_ = 2.0;
    maxQuantiser_ = 31.0;
    nonLinear_ = 1;
    picturesCounted_ = 0;
    bitsCounted_ = 0.0;
    quantAverage_ = 2.0 / kFirstQuantiser;
    for (auto& d : dither_) d = 0.0;
    target_ = std::isfinite(targetBitRate) && targetBitRate > 0 ? targetBitRate : 0.0;
    bitsPerPicture_ = target_ / frameRate_;
    pAverage_ = bitsPerPicture_;
    quantiser_ = HasBudget() ? kFirstQuantiser : kCoarsestQuantiser;
    intraCount_ = 0;
    intraAverage_ = 0.0;
}

int CRateController::IntraQuantiser() const {
    if (!HasBudget()) return quantiser_;
    const int q = std::clamp(int(quantiser_ * kIntraFactor + 0.5), int(minQuantiser_), kCoarsestQuantiser);
    return NonLinearQuantiser(q);
}

void CRateController::UpdateQuantiser(bool isIntra, double bits) {
    const int q0 = quantiser_;
    ++picturesCounted_;
    bitsCounted_ += bits;
    if (!HasBudget()) {
        quantiser_ = kCoarsestQuantiser;
        return;
    }
    const double b = bitsPerPicture_;
    const double excess = bitsCounted_ - picturesCounted_ * b;

    quantAverage_ += (2.0 / q0 - quantAverage_) / 200.0;
    if (quantAverage_ < 0.1) quantAverage_ = 0.1;
    if (!isIntra) pAverage_ += (bits - pAverage_) * 0.015625;
    if (isIntra) {
        intraAverage_ = intraCount_ ? intraAverage_ + (bits - intraAverage_) * 0.25 : bits;
        ++intraCount_;
    }

    // pAverage_ stays positive: it starts at b > 0 and only moves part of the
    // way toward a non-negative picture size.
    // P pictures aim at what the I pictures leave of the budget.
    double bP = b;
    const double fI = double(intraCount_) / picturesCounted_;
    if (intraCount_ > 0 && fI < 0.5) bP = std::max((b - fI * intraAverage_) / (1.0 - fI), 0.25 * b);
    const double ratio = bP / pAverage_;
    const double r = ratio * ratio;
    const double w = quantAverage_;
    double f = r >= 1.0 ? 1.0 - (1.0 - w) / r : 0.0625 + r * (w - 0.0625);
    // The excess is paid back over about 30 pictures' budget: spread over
    // 100, an early overshoot (the first pictures start at quantiser 5) and
    // the I pictures, which the P-picture average leaves out, kept whole
    // streams 5-10% above the target.
    double g = f - excess * (f - 0.0625) / b / kExcessPictures;
    if (g > 2.0) g = 2.0;
    if (!(g >= 0.0625)) g = 0.0625;  // also catches NaN

    const double qf = 2.0 / g;
    int q = int(qf);
    if (q < 31) {
        dither_[q] += qf - q;
        if (dither_[q] >= 1.0) {
            dither_[q] -= 1.0;
            q += 1;
        }
    }
    if (q > q0 + 2) q = q0 + 2;
    if (q < q0 - 2) q = q0 - 2;
    if (q > int(maxQuantiser_)) q = int(maxQuantiser_);
    if (q < int(minQuantiser_)) q = int(minQuantiser_);
    if (nonLinear_) {
        // Above 16 the non-linear values are 4 apart, so a step of 2 could
        // map straight back onto q0 (26 -> 24, 30 -> 32) and freeze the
        // quantiser there; a wanted move always reaches the next value.
        const int wanted = q;
        q = NonLinearQuantiser(q);
        const int code0 = NonLinearCode(q0);
        if (wanted >= q0 + 2 && q <= q0) q = std::min(NonLinearScale(code0 + 1), kCoarsestQuantiser);
        if (wanted <= q0 - 2 && q >= q0) q = std::max(NonLinearScale(code0 - 1), int(minQuantiser_));
    }
    quantiser_ = q;
}

}  // namespace lumivale
