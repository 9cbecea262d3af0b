#pragma once
// Picture-level rate control: one quantiser per picture, for an average bit
// rate over the stream, within the decoder buffer the stream declares.
//
// P pictures are coded at nearly the same quantiser, moved a little by how
// hard each is to predict (the motion search's cost, blurred over a few
// pictures, to the power 1 - kComplexityWeight): equal quantisers spend the
// bits where they buy the most quality, where holding every picture near its
// budget starved the hard passages and wasted bits on the easy ones. The
// level comes from a model of the P pictures coded so far (bits x quantiser
// / complexity term, averaged with a slow decay) solved for their share of
// the budget, then nudged by the excess spent over the budget so far,
// repaid over about kExcessSeconds. I pictures take the P level times
// kIntraFactor; their bits come out of the P pictures' share.
//
// Whatever the model says, no picture is planned larger than a share of what
// the decoder's buffer (kVbvBits, filled at the declared peak rate) holds
// when it is due: a sudden hard passage (noise, a flash) raises the
// quantiser at once instead of starving the decoder. The size of a picture
// is foreseen from its own complexity, by how many bits x quantiser a unit
// of complexity cost in the last pictures of its type.
//
// B pictures (nothing predicts from them) take the P level times kBFactor
// plus kBOffset: their bits buy less lasting quality. Their share of the
// budget comes from a model of their own (bits x the P level at the time /
// complexity term), weighed with the P pictures' by how many of the recent
// pictures were B pictures, so that the P level is the one at which P and B
// pictures together spend what the I pictures leave.

namespace lumivale {

class CRateController {
public:
    CRateController() = default;
    virtual ~CRateController() = default;

    // Starts a stream. A target of 0 or less (no room left on the disc) leaves
    // no budget: every picture is then coded with the coarsest quantiser.
    void ResetRate(double targetBitRate, double frameRate);
    // Before a P picture is coded: how hard it is to predict (the sum over
    // its macroblocks of the prediction's SAD, or the deviation of those
    // coded intra). Sets Quantiser() for it. Before an I picture
    // (`intra`): the sum of its macroblocks' deviations, which
    // IntraQuantiser() then weighs against the buffer.
    void PlanPicture(double complexity, bool intra = false);
    // After each picture: its type, bits (picture header to end of data) and
    // quantiser (0: the one this controller gave for its type). Quantiser()
    // becomes the model's level for a P picture as hard as the last
    // (PlanPicture refines it).
    void UpdateQuantiser(bool isIntra, double bits, int quantiser = 0);
    // Before a B picture: how hard it is to predict (as for a P picture).
    // Sets BQuantiser() for it.
    void PlanBPicture(double complexity);
    // After a B picture: its bits and the quantiser it was coded with.
    void UpdateBPicture(double bits, int quantiser);
    int BQuantiser() const { return bQuantiser_; }

    int Quantiser() const { return quantiser_; }
    // For a picture coded at `quantiser` into `bits`: `quantiser` when the
    // decoder's buffer holds it with room to spare, else a coarser one
    // (on the non-linear scale) that should make it fit.
    int QuantiserToFit(bool intra, double bits, int quantiser) const;
    // The quantiser for an I picture: finer than the P pictures' by
    // kIntraFactor (every P picture of the group predicts from it, so its
    // quality carries through the group) when the P pictures predict well,
    // up to equal when they predict no better than intra coding; on the
    // non-linear scale, at least the minimum quantiser, coarser when the
    // buffer is low.
    int IntraQuantiser() const;
    bool HasBudget() const { return bitsPerPicture_ > 0.0; }

    // Bits spent beyond the budget so far (negative: below it).
    double Excess() const { return bitsCounted_ - picturesCounted_ * bitsPerPicture_; }
    // Bits in the decoder's buffer just after the last picture was taken out
    // (negative: the picture was late).
    double BufferFullness() const { return fullness_; }

    static constexpr int kFirstQuantiser = 5;
    // The non-linear scale's largest step: what a stream too hard for its
    // rate (or one without budget) is coded with.
    static constexpr int kCoarsestQuantiser = 112;
    static constexpr double kIntraFactor = 0.7;
    static constexpr double kBFactor = 1.25;
    static constexpr double kBOffset = 1.0;
    // How far the quantiser ignores a picture's complexity: 1 would keep it
    // constant, 0 would give every P picture the same size.
    static constexpr double kComplexityWeight = 0.8;
    // Bits over (or under) the budget by this many seconds' worth double
    // (or halve) the quantiser.
    static constexpr double kExcessSeconds = 2.0;
    // Weight the model keeps of its past per P picture (a memory of about
    // 200 P pictures).
    static constexpr double kModelDecay = 0.999;
    // The buffer and the peak rate the sequence header declares.
    static constexpr double kVbvBits = 1835008.0;
    static constexpr double kPeakBitRate = 8200000.0;

private:
    double ModelQuantiser() const;
    double ExcessFactor() const;
    // kIntraFactor, or up to 1 when the P pictures predict poorly.
    double IntraFactor() const;
    // The most bits a picture of the type is planned to take of the buffer.
    double AllowedBits(bool intra) const;
    // Bits of the model's average non-I picture at level 1, by the P and B
    // models and the recent share of B pictures.
    double NonIntraCost() const;
    double BufferSafeQuantiser(double q, double predictedBitsAtQ, bool intra) const;
    // Bits x quantiser foreseen for the planned picture of the type (0 when
    // nothing is known yet).
    // (type 0 P, 1 I, 2 B).
    double ForeseenCost(int type) const;
    void SetPQuantiser(double q);
    double PShare() const;
    double BufferDue() const;

    double frameRate_ = 29.97;
    double minQuantiser_ = 2.0;
    double maxQuantiser_ = kCoarsestQuantiser;
    int picturesCounted_ = 0;
    double bitsCounted_ = 0.0;
    int quantiser_ = kFirstQuantiser;
    double dither_[kCoarsestQuantiser + 1] = {};
    double target_ = 0.0;
    double bitsPerPicture_ = 0.0;
    double peakRate_ = kPeakBitRate;
    double fullness_ = kVbvBits;
    // The model: bits x quantiser / complexity term summed over the P
    // pictures (decayed), and their decayed count.
    double modelSum_ = 0.0;
    double modelWeight_ = 0.0;
    // Blurred complexity and the term of the picture being planned.
    double blurSum_ = 0.0, blurCount_ = 0.0;
    double term_ = 1.0;
    // The size foresight: bits x quantiser / complexity of the last P and
    // I pictures (decayed), and the complexity of the picture planned.
    double sizeSum_[3] = {}, sizeWeight_[3] = {};
    double complexity_[3] = {};
    // The B model: bits x P level / complexity term (decayed), its weight,
    // and the recent share of B pictures among the non-I ones.
    double bModelSum_ = 0.0, bModelWeight_ = 0.0;
    double bShare_ = 0.0;
    int bQuantiser_ = kFirstQuantiser;
    double level_ = kFirstQuantiser;  // the P pictures' level, unrounded
    int intraCount_ = 0;              // I pictures reported so far
    double intraAverage_ = 0.0;       // moving average of their bits x quantiser
};

}  // namespace lumivale
