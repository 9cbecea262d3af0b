/*
 * Builds the fixed 48 kHz tables of psychoacoustic model 2 once (partitions, spreading, threshold
 * in quiet, Hann window and FFT factors), supplies a 512-point complex FFT in a plain and an SSE2
 * form, and runs the per-channel analysis. Analyze windows 1024 samples and takes their real
 * spectrum through RealFft1024, which packs them into the FFT held in fft_. It rates each line's
 * unpredictability against the two previous calls, spreads the energy over the partitions into a
 * masking threshold, and raises each sub-band's signal-to-mask ratio. The history in r1_, r2_, p1_
 * and p2_ means one model must see one channel's blocks in time order; Reset clears it.
 */
#include "audio/mp2_psycho.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumivale::mp2 {

namespace {

constexpr int kHalf = kFftSize / 2;     // 512: size of the complex FFT
constexpr double kLineHz = 48000.0 / kFftSize;
// Masking by a tone and by noise (Annex D, model 2).
constexpr float kTmn = 18.0f;
constexpr float kNmt = 6.0f;
// The threshold in quiet climbs steeply above 16 kHz (160 dB at 20 kHz);
// capped so that loud content near the top of the coded band still gets bits.
constexpr double kQuietCapDb = 60.0;

double Bark(double hz) { return 13.0 * std::atan(0.00076 * hz) + 3.5 * std::atan((hz / 7500.0) * (hz / 7500.0)); }

// Threshold in quiet (dB SPL), with full scale at 96 dB.
double QuietDb(double hz) {
    double k = std::max(hz, 20.0) / 1000.0;
    double db = 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) + 1e-3 * k * k * k * k;
    return std::min(db, kQuietCapDb);
}

// The spreading function of model 2: i is the masker, j the maskee, in Bark.
double Spreading(double i, double j) {
    // The slope is 1.05 above the masker and 3.0 below it, so masking reaches further upward in
    // frequency than downward.
    double tmpx = j >= i ? 1.05 * (j - i) : 3.0 * (j - i);
    // The bracket is negative only for tmpx between 0.5 and 2.5; elsewhere min yields 0 and x adds
    // nothing.
    double x = 8.0 * std::min((tmpx - 0.5) * (tmpx - 0.5) - 2.0 * (tmpx - 0.5), 0.0);
    double tmpy = 15.811389 + 7.5 * (tmpx + 0.474) - 17.5 * std::sqrt(1.0 + (tmpx + 0.474) * (tmpx + 0.474));
    // Contributions below -100 dB become exact zeros, which is what lets spreadLo and spreadHi
    // narrow the convolution.
    if (tmpy < -100.0) return 0.0;
    return std::pow(10.0, (x + tmpy) / 10.0);
}

}  // namespace

PsychoTables::PsychoTables() {
    partition.resize(kLines);
    int start = 0;
    double startBark = Bark(0);
    for (int w = 0; w < kLines; ++w) {
        double z = Bark(w * kLineHz);
        // A partition closes once the Bark value has risen a third since its first line; w > start
        // keeps at least one line in each partition.
        if (w > start && z - startBark >= 1.0 / 3.0) {
            ++partitions;
            start = w;
            startBark = z;
        }
        partition[w] = partitions;
    }
    // Turns the last partition index into a count.
    ++partitions;
    // About 75 partitions at 48 kHz; the model's fixed arrays hold 128.
    static_assert(kMaxPartitions >= 128);
    if (partitions > kMaxPartitions) partitions = kMaxPartitions;
    for (int& p : partition) p = std::min(p, kMaxPartitions - 1);
    numlines.assign(partitions, 0);
    bval.assign(partitions, 0.0f);
    for (int w = 0; w < kLines; ++w) {
        numlines[partition[w]]++;
        bval[partition[w]] += static_cast<float>(Bark(w * kLineHz));
    }
    minval.resize(partitions);
    for (int b = 0; b < partitions; ++b) {
        // Each partition holds at least one line, so numlines[b] is at least 1; bval becomes the
        // mean Bark of its lines.
        bval[b] /= numlines[b];
        // The low bands need more SNR than the tonality estimate alone gives.
        minval[b] = std::clamp(24.5f - bval[b], 0.0f, 24.5f);
    }
    spread.resize(static_cast<size_t>(partitions) * partitions);
    rnorm.resize(partitions);
    for (int b = 0; b < partitions; ++b) {
        double sum = 0;
        for (int bb = 0; bb < partitions; ++bb) {
            // Spreading takes the masker first: here bb masks b, and sum collects every masker's
            // reach into maskee b for rnorm.
            double s = Spreading(bval[bb], bval[b]);
            spread[static_cast<size_t>(bb) * partitions + b] = static_cast<float>(s);
            sum += s;
        }
        rnorm[b] = static_cast<float>(sum > 0 ? 1.0 / sum : 1.0);
    }
    // For each maskee, its row of spreading values and the range of maskers
    // that reach it at all, so that the convolution skips the zeros.
    spreadT.resize(spread.size());
    spreadLo.assign(partitions, 0);
    // Lo 0 with Hi -1 is an empty range, so the convolution loop in Analyze does nothing for a
    // maskee no masker reaches.
    spreadHi.assign(partitions, -1);
    for (int b = 0; b < partitions; ++b) {
        for (int bb = 0; bb < partitions; ++bb) {
            float v = spread[static_cast<size_t>(bb) * partitions + b];
            spreadT[static_cast<size_t>(b) * partitions + bb] = v;
            if (v > 0) {
                // Maskers are visited in rising order, so the first positive value sets the low
                // end and the last one the high end; zeros inside the range just add zero.
                if (spreadHi[b] < 0) spreadLo[b] = bb;
                spreadHi[b] = bb;
            }
        }
    }
    absthr.resize(kLines);
    // Converts dB, with full scale at 96 dB, into energy relative to full scale: the 60 dB cap
    // gives 10^-3.6.
    for (int w = 0; w < kLines; ++w) absthr[w] = static_cast<float>(std::pow(10.0, (QuietDb(w * kLineHz) - 96.0) / 10.0));
    window.resize(kFftSize);
    for (int i = 0; i < kFftSize; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / kFftSize));
    twiddle.resize(kFftSize);
    for (int i = 0; i < kFftSize; ++i)
        twiddle[i] = std::polar(1.0f, static_cast<float>(-2.0 * M_PI * i / kFftSize));
    stageCos.assign(kHalf, 0.0f);
    stageSin.assign(kHalf, 0.0f);
    for (int half = 1; half < kHalf; half <<= 1) {
        for (int k = 0; k < half; ++k) {
            // Stage sizes are powers of two, so [half + k] fills indices 1..511 without overlap;
            // index 0 stays unused.
            stageCos[half + k] = static_cast<float>(std::cos(-M_PI * k / half));
            stageSin[half + k] = static_cast<float>(std::sin(-M_PI * k / half));
        }
    }
    bitrev.resize(kHalf);
    for (int i = 0; i < kHalf; ++i) {
        int r = 0;
        // Reverses the 9 bits of a 512-point index: 1 maps to 256, 3 to 384.
        for (int b = 0; b < 9; ++b) r |= ((i >> b) & 1) << (8 - b);
        bitrev[i] = r;
    }
}

const PsychoTables& Model2Tables() {
    // Built on first call; the language makes this initialisation happen once even across threads.
    static const PsychoTables tables;
    return tables;
}

namespace {

// One radix-2 butterfly: the upper input is rotated by the stage factor, then the pair becomes sum
// and difference.
void Butterflies(float* re, float* im, int half, int k, const PsychoTables& t, int i) {
    float wr = t.stageCos[half + k], wi = t.stageSin[half + k];
    int a = i + k, b = i + k + half;
    float vr = re[b] * wr - im[b] * wi;
    float vi = re[b] * wi + im[b] * wr;
    float ur = re[a], ui = im[a];
    re[a] = ur + vr;
    im[a] = ui + vi;
    re[b] = ur - vr;
    im[b] = ui - vi;
}

void BitReverse(float* re, float* im, const PsychoTables& t) {
    for (int i = 0; i < kHalf; ++i) {
        int j = t.bitrev[i];
        // Swapping only when i < j exchanges each pair once rather than twice.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
}

}  // namespace

void Fft512Scalar(float* re, float* im) {
    const PsychoTables& t = Model2Tables();
    BitReverse(re, im, t);
    // Nine stages, half = 1, 2, ..., 256.
    for (int half = 1; half < kHalf; half <<= 1)
        for (int i = 0; i < kHalf; i += 2 * half)
            for (int k = 0; k < half; ++k) Butterflies(re, im, half, k, t, i);
}

#if defined(__SSE2__)
void Fft512Sse2(float* re, float* im) {
    const PsychoTables& t = Model2Tables();
    BitReverse(re, im, t);
    // The first two stages have fewer than four butterflies per group.
    for (int half = 1; half < 4; half <<= 1)
        for (int i = 0; i < kHalf; i += 2 * half)
            for (int k = 0; k < half; ++k) Butterflies(re, im, half, k, t, i);
    // From half = 4 on, k steps by four within one group, so four neighbouring butterflies share
    // each load with the same per-element arithmetic as Butterflies.
    for (int half = 4; half < kHalf; half <<= 1) {
        for (int i = 0; i < kHalf; i += 2 * half) {
            for (int k = 0; k < half; k += 4) {
                __m128 wr = _mm_loadu_ps(&t.stageCos[half + k]), wi = _mm_loadu_ps(&t.stageSin[half + k]);
                float* ar = re + i + k;
                float* ai = im + i + k;
                float* br = ar + half;
                float* bi = ai + half;
                __m128 xr = _mm_loadu_ps(br), xi = _mm_loadu_ps(bi);
                __m128 vr = _mm_sub_ps(_mm_mul_ps(xr, wr), _mm_mul_ps(xi, wi));
                __m128 vi = _mm_add_ps(_mm_mul_ps(xr, wi), _mm_mul_ps(xi, wr));
                __m128 ur = _mm_loadu_ps(ar), ui = _mm_loadu_ps(ai);
                _mm_storeu_ps(ar, _mm_add_ps(ur, vr));
                _mm_storeu_ps(ai, _mm_add_ps(ui, vi));
                _mm_storeu_ps(br, _mm_sub_ps(ur, vr));
                _mm_storeu_ps(bi, _mm_sub_ps(ui, vi));
            }
        }
    }
}
#else
void Fft512Sse2(float* re, float* im) { Fft512Scalar(re, im); }
#endif

FftFn SelectFft(const CpuFeatures& cpu) {
#if defined(__SSE2__)
    if (cpu.sse2) return Fft512Sse2;
#endif
    (void)cpu;
    return Fft512Scalar;
}

void RealFft1024(const float* in, std::complex<float>* out, FftFn fft) {
    const PsychoTables& t = Model2Tables();
    // The even and odd samples as one complex sequence of half the length;
    // the two halves' spectra are then separated.
    alignas(16) float re[kHalf], im[kHalf];
    for (int n = 0; n < kHalf; ++n) {
        re[n] = in[2 * n];
        im[n] = in[2 * n + 1];
    }
    fft(re, im);
    // Running k to 512 inclusive gives 513 lines; the modulo makes both k = 0 and k = 512 read
    // Z[0].
    for (int k = 0; k <= kHalf; ++k) {
        int a = k % kHalf, b = (kHalf - k) % kHalf;
        // even = (Z[k] + conj Z[N-k]) / 2, odd = (Z[k] - conj Z[N-k]) / 2i
        float er = 0.5f * (re[a] + re[b]), ei = 0.5f * (im[a] - im[b]);
        float orr = 0.5f * (im[a] + im[b]), oi = -0.5f * (re[a] - re[b]);
        // X[k] = E[k] + e^(-2 pi i k / 1024) O[k] joins the even and odd halves.
        std::complex<float> w = t.twiddle[k % kFftSize];
        out[k] = {er + w.real() * orr - w.imag() * oi, ei + w.real() * oi + w.imag() * orr};
    }
}

CPsychoModel2::CPsychoModel2() : t_(Model2Tables()) { Reset(); }

void CPsychoModel2::Reset() {
    r1_.assign(kLines, 0.0f);
    r2_.assign(kLines, 0.0f);
    // With zero magnitudes and phasor 1 in the history, the first call predicts 0, so c = 1 on
    // every line with energy.
    p1_.assign(kLines, {1.0f, 0.0f});
    p2_.assign(kLines, {1.0f, 0.0f});
}

void CPsychoModel2::Analyze(const float* samples, float* smr) {
    const int nb = t_.partitions;
    float windowed[kFftSize];
    for (int i = 0; i < kFftSize; ++i) windowed[i] = samples[i] * t_.window[i];
    std::complex<float> spectrum[kLines];
    RealFft1024(windowed, spectrum, fft_);

    // Energies scaled so that a full-scale sine peaks at 1 (96 dB).
    constexpr float kScale = 4.0f / kFftSize;
    float energy[kLines];
    float eb[kMaxPartitions] = {}, cb[kMaxPartitions] = {};
    for (int w = 0; w < kLines; ++w) {
        float re = spectrum[w].real() * kScale, im = spectrum[w].imag() * kScale;
        float e = re * re + im * im;
        float mag = std::sqrt(e);
        // Near-silent lines store the phasor (1, 0) instead of dividing by zero.
        float inv = mag > 1e-20f ? 1.0f / mag : 0.0f;
        float pr = mag > 1e-20f ? re * inv : 1.0f, pi = im * inv;
        // Unpredictability: distance from the spectrum extrapolated from the
        // previous two calls, in magnitude and phase (phase 2 f1 - f2 as the
        // unit phasor p1 * p1 * conj(p2)).
        float rPred = 2.0f * r1_[w] - r2_[w];
        float ar = p1_[w].real(), ai = p1_[w].imag(), br = p2_[w].real(), bi = p2_[w].imag();
        float sqr = ar * ar - ai * ai, sqi = 2.0f * ar * ai;
        float predR = rPred * (sqr * br + sqi * bi), predI = rPred * (sqi * br - sqr * bi);
        float dr = re - predR, di = im - predI;
        float denom = mag + std::fabs(rPred);
        // Because the predicted phasor has unit length, |X - P| is at most mag + |rPred|, so c
        // lies in 0..1: 0 for a perfectly predicted tone, 1 for no predictability.
        float c = denom > 1e-20f ? std::sqrt(dr * dr + di * di) / denom : 1.0f;
        // History shifts only after the prediction has used it.
        r2_[w] = r1_[w];
        p2_[w] = p1_[w];
        r1_[w] = mag;
        p1_[w] = {pr, pi};
        energy[w] = e;
        int b = t_.partition[w];
        eb[b] += e;
        cb[b] += e * c;
    }

    float thrPart[kMaxPartitions];
    for (int b = 0; b < nb; ++b) {
        float ecb = 0, ct = 0;
        const float* sp = &t_.spreadT[static_cast<size_t>(b) * nb];
        for (int bb = t_.spreadLo[b]; bb <= t_.spreadHi[b]; ++bb) {
            ecb += eb[bb] * sp[bb];
            ct += cb[bb] * sp[bb];
        }
        // Tonality from the energy-weighted unpredictability: a ratio of 1 gives -0.299, clamped
        // to 0 (noise), and 0.05 gives about 0.99 (tone), so snr runs from 6 to 18 dB unless
        // minval is higher.
        float tb = ecb > 0 ? -0.299f - 0.43f * std::log(std::max(ct / ecb, 1e-30f)) : 0.0f;
        tb = std::clamp(tb, 0.0f, 1.0f);
        float snr = std::max(t_.minval[b], tb * kTmn + (1.0f - tb) * kNmt);
        // 10^(-snr/10) as an exponential.
        float nbEnergy = ecb * t_.rnorm[b] * std::exp(-0.230258509f * snr);
        // The partition's threshold energy is spread evenly over its lines.
        thrPart[b] = nbEnergy / t_.numlines[b];
    }

    for (int sb = 0; sb < 32; ++sb) {
        float epart = 0;
        float minThr = 1e30f;
        int first = sb * 16, last = std::min(first + 16, kLines - 1);
        for (int w = first; w < last; ++w) {
            epart += energy[w];
            // Each line's threshold is at least the threshold in quiet; the sub-band takes its
            // lowest line threshold.
            minThr = std::min(minThr, std::max(thrPart[t_.partition[w]], t_.absthr[w]));
        }
        float npart = minThr * static_cast<float>(last - first);
        float value = 10.0f * std::log10(std::max(epart, 1e-30f) / std::max(npart, 1e-30f));
        // Only raises the caller's value, so the caller sets smr before the first call of each
        // frame.
        smr[sb] = std::max(smr[sb], value);
    }
}

}  // namespace lumivale::mp2
