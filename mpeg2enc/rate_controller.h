#pragma once
// Picture-level rate control: one quantiser per picture, chosen from how far
// the bits spent so far run ahead of or behind the target bit rate.

namespace lumivale {

class CRateController {
public:
    CRateController() = default;
    virtual ~CRateController() = default;

    // Starts a stream. A target of 0 or less (no room left on the disc) leaves
    // no budget: every picture is then coded with the coarsest quantiser.
    void ResetRate(double targetBitRate, double frameRate);
    // After each picture: its bits (picture header to end of data) and type.
    void UpdateQuantiser(bool isIntra, double bits);

    int Quantiser() const { return quantiser_; }
    // The quantiser for an I picture: finer than the P pictures' by
    // kIntraFactor (every P picture of the group predicts from it, so its
    // quality carries through the group), on the non-linear scale, at least
    // the minimum quantiser.
    int IntraQuantiser() const;
    bool HasBudget() const { return bitsPerPicture_ > 0.0; }

    // Exposed for tests and diagnostics.
    double Excess() const { return bitsCounted_ - picturesCounted_ * bitsPerPicture_; }
    double PAverage() const { return pAverage_; }
    double QuantiserAverage() const { return quantAverage_; }

    static constexpr int kFirstQuantiser = 5;
    static constexpr int kCoarsestQuantiser = 32;
    // Pictures' budgets over which an excess (or shortfall) is corrected.
    static constexpr double kExcessPictures = 30.0;
    static constexpr double kIntraFactor = 0.7;

private:
    double frameRate_ = 29.97;
    double minQuantiser_ = 2.0;
    double maxQuantiser_ = 31.0;
    int nonLinear_ = 1;
    int picturesCounted_ = 0;
    double bitsCounted_ = 0.0;
    int quantiser_ = kFirstQuantiser;
    double quantAverage_ = 0.4;
    double dither_[32] = {};
    double target_ = 0.0;
    double bitsPerPicture_ = 0.0;
    double pAverage_ = 0.0;
    int intraCount_ = 0;         // I pictures reported so far
    double intraAverage_ = 0.0;  // moving average of their sizes in bits
};

}  // namespace lumivale
