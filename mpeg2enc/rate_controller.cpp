#include "mpeg2enc/rate_controller.h"

#include <algorithm>
#include <cmath>

#include "mpeg2enc/quant_tables.h"

namespace lumivale {

void CRateController::ResetRate(double targetBitRate, double frameRate) {
    frameRate_ = frameRate > 0 ? frameRate : 29.97;
    minQuantiser_ = 2.0;
    maxQuantiser_ = kCoarsestQuantiser;
    picturesCounted_ = 0;
    bitsCounted_ = 0.0;
    for (auto& d : dither_) d = 0.0;
    target_ = std::isfinite(targetBitRate) && targetBitRate > 0 ? targetBitRate : 0.0;
    bitsPerPicture_ = target_ / frameRate_;
    peakRate_ = std::max(kPeakBitRate, target_);
    // A decoder starts with its buffer full.
    fullness_ = kVbvBits - peakRate_ / frameRate_;
    quantiser_ = HasBudget() ? kFirstQuantiser : kCoarsestQuantiser;
    level_ = quantiser_;
    modelSum_ = modelWeight_ = 0.0;
    blurSum_ = blurCount_ = 0.0;
    term_ = 1.0;
    for (int t = 0; t < 3; ++t) sizeSum_[t] = sizeWeight_[t] = complexity_[t] = 0.0;
    bModelSum_ = bModelWeight_ = bShare_ = 0.0;
    bQuantiser_ = quantiser_;
    intraCount_ = 0;
    intraAverage_ = 0.0;
}

double CRateController::BufferDue() const {
    // What the buffer holds when the next picture is due to be decoded.
    return std::min(kVbvBits, fullness_ + peakRate_ / frameRate_);
}

double CRateController::AllowedBits(bool intra) const {
    // An I picture may take 60 % of what the buffer holds (a foresight can
    // be off by that much); a P picture half of it less a quarter of the
    // buffer, so that a run of P pictures leaves room for the next I picture.
    const double due = std::max(BufferDue(), 0.0);
    return std::max(intra ? 0.6 * due : 0.5 * due - 0.25 * kVbvBits, 0.1 * due);
}

double CRateController::BufferSafeQuantiser(double q, double predicted, bool intra) const {
    // Pictures cost about 1/q.
    const double allowed = AllowedBits(intra);
    if (predicted > allowed) q *= predicted / std::max(allowed, 1.0);
    return q;
}

double CRateController::ForeseenCost(int t) const {
    if (sizeWeight_[t] > 0.0 && complexity_[t] > 0.0) return sizeSum_[t] / sizeWeight_[t] * complexity_[t];
    if (t == 1) return intraCount_ > 0 ? intraAverage_ : 0.0;
    return modelWeight_ > 0.0 ? term_ * modelSum_ / modelWeight_ : 0.0;
}

int CRateController::QuantiserToFit(bool intra, double bits, int quantiser) const {
    if (!HasBudget() || quantiser >= kCoarsestQuantiser) return quantiser;
    // Room to spare: a tenth of the buffer is left whatever the type.
    if (bits <= BufferDue() - 0.1 * kVbvBits) return quantiser;
    const int wanted = int(std::ceil(quantiser * bits / std::max(AllowedBits(intra), 1.0)));
    int q = std::min(wanted, kCoarsestQuantiser);
    // Onto the scale, rounding up.
    while (NonLinearQuantiser(q) < q && q < kCoarsestQuantiser) ++q;
    return std::max(q, NonLinearScale(NonLinearCode(quantiser) + 1));
}

double CRateController::IntraFactor() const {
    // How much of an I picture the P pictures after it can use: the P
    // pictures' complexity against the I picture's own. Well predicted P
    // pictures (a ratio near 0.3) carry the I picture's quality through the
    // group, which earns it the finer quantiser; P pictures as hard as
    // intra coding (noise, near 0.8) start afresh, and the bits are better
    // spent on them.
    if (blurCount_ <= 0.0 || complexity_[1] <= 0.0) return kIntraFactor;
    const double r = blurSum_ / blurCount_ / complexity_[1];
    return kIntraFactor + (1.0 - kIntraFactor) * std::clamp((r - 0.5) / 0.3, 0.0, 1.0);
}

int CRateController::IntraQuantiser() const {
    if (!HasBudget()) return quantiser_;
    double q = std::max(level_ * IntraFactor(), minQuantiser_);
    q = BufferSafeQuantiser(q, ForeseenCost(1) / q, true);
    const int rounded = std::clamp(int(q + 0.5), int(minQuantiser_), kCoarsestQuantiser);
    return std::min(NonLinearQuantiser(rounded), kCoarsestQuantiser);
}

double CRateController::PShare() const {
    // What the I pictures leave of the budget for each P picture.
    const double b = bitsPerPicture_;
    if (intraCount_ == 0 || picturesCounted_ == 0) return b;
    const double fI = double(intraCount_) / picturesCounted_;
    if (fI >= 0.5) return b;
    return std::max((b - fI * intraAverage_ / std::max(level_ * IntraFactor(), minQuantiser_)) / (1.0 - fI),
                    0.25 * b);
}

double CRateController::ExcessFactor() const {
    return std::clamp(1.0 + Excess() / target_ / kExcessSeconds, 0.5, 2.0);
}

double CRateController::NonIntraCost() const {
    const double perP = modelSum_ / modelWeight_;
    if (bShare_ <= 0.0) return perP;
    // Before the first B picture is measured, one is taken at half a P's cost.
    const double perB = bModelWeight_ > 0.0 ? bModelSum_ / bModelWeight_ : 0.5 * perP;
    return (1.0 - bShare_) * perP + bShare_ * perB;
}

double CRateController::ModelQuantiser() const {
    // The level at which the model's P (and B) pictures of this complexity
    // cost their share, then the excess feedback.
    double q = term_ * NonIntraCost() / PShare();
    return q * ExcessFactor();
}

void CRateController::SetPQuantiser(double qf) {
    if (!(qf >= minQuantiser_)) qf = minQuantiser_;  // also catches NaN
    qf = std::min(qf, maxQuantiser_);
    level_ = qf;
    qf = std::min(BufferSafeQuantiser(qf, ForeseenCost(0) / qf, false), double(kCoarsestQuantiser));
    // Whole steps with the fraction carried over, so that a level between
    // two steps is met on average.
    int q = int(qf);
    dither_[q] += qf - q;
    if (dither_[q] >= 1.0) {
        dither_[q] -= 1.0;
        q += 1;
    }
    quantiser_ = std::min(NonLinearQuantiser(q), kCoarsestQuantiser);
}

void CRateController::PlanPicture(double complexity, bool intra) {
    if (!HasBudget()) return;
    complexity_[intra ? 1 : 0] = std::max(complexity, 1.0);
    if (intra) return;
    blurSum_ = blurSum_ * 0.5 + std::max(complexity, 1.0);
    blurCount_ = blurCount_ * 0.5 + 1.0;
    term_ = std::pow(blurSum_ / blurCount_, 1.0 - kComplexityWeight);
    if (modelWeight_ <= 0.0) {
        // The first P picture: one imagined picture at the current level
        // that met its share, soon outweighed by real ones.
        modelSum_ = PShare() * level_ / term_;
        modelWeight_ = 1.0;
    }
    SetPQuantiser(ModelQuantiser());
}

void CRateController::PlanBPicture(double complexity) {
    if (!HasBudget()) {
        bQuantiser_ = kCoarsestQuantiser;
        return;
    }
    complexity_[2] = std::max(complexity, 1.0);
    double q = std::max(level_ * kBFactor + kBOffset, minQuantiser_);
    q = BufferSafeQuantiser(q, ForeseenCost(2) / q, false);
    const int rounded = std::clamp(int(q + 0.5), int(minQuantiser_), kCoarsestQuantiser);
    bQuantiser_ = std::min(NonLinearQuantiser(rounded), kCoarsestQuantiser);
}

void CRateController::UpdateBPicture(double bits, int quantiser) {
    const int used = quantiser > 0 ? quantiser : bQuantiser_;
    ++picturesCounted_;
    bitsCounted_ += bits;
    fullness_ = BufferDue() - bits;
    if (!HasBudget()) return;
    bits = std::max(bits, 1.0);
    if (complexity_[2] > 0.0) {
        sizeSum_[2] = sizeSum_[2] * 0.5 + bits * used / complexity_[2];
        sizeWeight_[2] = sizeWeight_[2] * 0.5 + 1.0;
    }
    bModelSum_ = bModelSum_ * kModelDecay + bits * level_ / term_;
    bModelWeight_ = bModelWeight_ * kModelDecay + 1.0;
    bShare_ = bShare_ * 0.98 + 0.02;
    if (modelWeight_ > 0.0) SetPQuantiser(ModelQuantiser());
}

void CRateController::UpdateQuantiser(bool isIntra, double bits, int quantiser) {
    const int used = quantiser > 0 ? quantiser : isIntra ? IntraQuantiser() : quantiser_;
    ++picturesCounted_;
    bitsCounted_ += bits;
    fullness_ = BufferDue() - bits;
    if (!HasBudget()) {
        quantiser_ = kCoarsestQuantiser;
        return;
    }
    bits = std::max(bits, 1.0);
    const int t = isIntra ? 1 : 0;
    if (complexity_[t] > 0.0) {
        // Recent pictures count most: a burst is foreseen from its second picture on.
        sizeSum_[t] = sizeSum_[t] * 0.5 + bits * used / complexity_[t];
        sizeWeight_[t] = sizeWeight_[t] * 0.5 + 1.0;
    }
    if (isIntra) {
        const double cost = bits * used;
        intraAverage_ = intraCount_ ? intraAverage_ + (cost - intraAverage_) * 0.25 : cost;
        ++intraCount_;
    } else {
        modelSum_ = modelSum_ * kModelDecay + bits * used / term_;
        modelWeight_ = modelWeight_ * kModelDecay + 1.0;
        bShare_ *= 0.98;
    }
    if (isIntra && double(intraCount_) / picturesCounted_ >= 0.5) {
        // A stream of (mostly) I pictures: their own sizes set the level.
        const double q = intraAverage_ / bitsPerPicture_ * ExcessFactor();
        level_ = std::clamp(q / kIntraFactor, minQuantiser_, maxQuantiser_);
        return;
    }
    if (modelWeight_ > 0.0) SetPQuantiser(ModelQuantiser());
}

}  // namespace lumivale
