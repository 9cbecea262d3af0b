#include "audio/mp2_psycho.h"

#include <algorithm>
#include <cmath>

namespace lumivale::mp2 {

namespace {

constexpr int kHalf = kFftSize / 2;     // 512: size of the complex FFT
constexpr double kLineHz = 48000.0 / kFftSize;
// Masking by a tone and by noise (Annex D, model 2).
constexpr float kTmn = 18.0f;
constexpr float kNmt = 6.0f;

double Bark(double hz) { return 13.0 * std::atan(0.00076 * hz) + 3.5 * std::atan((hz / 7500.0) * (hz / 7500.0)); }

// Threshold in quiet (dB SPL), with full scale at 96 dB.
double QuietDb(double hz) {
    double k = std::max(hz, 20.0) / 1000.0;
    return 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) + 1e-3 * k * k * k * k;
}

// The spreading function of model 2: i is the masker, j the maskee, in Bark.
double Spreading(double i, double j) {
    double tmpx = j >= i ? 1.05 * (j - i) : 3.0 * (j - i);
    double x = 8.0 * std::min((tmpx - 0.5) * (tmpx - 0.5) - 2.0 * (tmpx - 0.5), 0.0);
    double tmpy = 15.811389 + 7.5 * (tmpx + 0.474) - 17.5 * std::sqrt(1.0 + (tmpx + 0.474) * (tmpx + 0.474));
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
        if (w > start && z - startBark >= 1.0 / 3.0) {
            ++partitions;
            start = w;
            startBark = z;
        }
        partition[w] = partitions;
    }
    ++partitions;
    numlines.assign(partitions, 0);
    bval.assign(partitions, 0.0f);
    for (int w = 0; w < kLines; ++w) {
        numlines[partition[w]]++;
        bval[partition[w]] += static_cast<float>(Bark(w * kLineHz));
    }
    minval.resize(partitions);
    for (int b = 0; b < partitions; ++b) {
        bval[b] /= numlines[b];
        // The low bands need more SNR than the tonality estimate alone gives.
        minval[b] = std::clamp(24.5f - bval[b], 0.0f, 24.5f);
    }
    spread.resize(static_cast<size_t>(partitions) * partitions);
    rnorm.resize(partitions);
    for (int b = 0; b < partitions; ++b) {
        double sum = 0;
        for (int bb = 0; bb < partitions; ++bb) {
            double s = Spreading(bval[bb], bval[b]);
            spread[static_cast<size_t>(bb) * partitions + b] = static_cast<float>(s);
            sum += s;
        }
        rnorm[b] = static_cast<float>(sum > 0 ? 1.0 / sum : 1.0);
    }
    absthr.resize(kLines);
    for (int w = 0; w < kLines; ++w) absthr[w] = static_cast<float>(std::pow(10.0, (QuietDb(w * kLineHz) - 96.0) / 10.0));
    window.resize(kFftSize);
    for (int i = 0; i < kFftSize; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / kFftSize));
    twiddle.resize(kFftSize);
    for (int i = 0; i < kFftSize; ++i)
        twiddle[i] = std::polar(1.0f, static_cast<float>(-2.0 * M_PI * i / kFftSize));
    bitrev.resize(kHalf);
    for (int i = 0; i < kHalf; ++i) {
        int r = 0;
        for (int b = 0; b < 9; ++b) r |= ((i >> b) & 1) << (8 - b);
        bitrev[i] = r;
    }
}

const PsychoTables& Model2Tables() {
    static const PsychoTables tables;
    return tables;
}

void Fft512(std::complex<float>* a) {
    const PsychoTables& t = Model2Tables();
    for (int i = 0; i < kHalf; ++i)
        if (i < t.bitrev[i]) std::swap(a[i], a[t.bitrev[i]]);
    for (int len = 2; len <= kHalf; len <<= 1) {
        int step = kFftSize / len;  // twiddles are of the 1024-point circle
        for (int i = 0; i < kHalf; i += len) {
            for (int k = 0; k < len / 2; ++k) {
                std::complex<float> w = t.twiddle[k * step];
                std::complex<float> u = a[i + k];
                std::complex<float> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

void RealFft1024(const float* in, std::complex<float>* out) {
    const PsychoTables& t = Model2Tables();
    // The even and odd samples as one complex sequence of half the length,
    // then the two halves' spectra are separated.
    std::complex<float> z[kHalf];
    for (int n = 0; n < kHalf; ++n) z[n] = {in[2 * n], in[2 * n + 1]};
    Fft512(z);
    for (int k = 0; k <= kHalf; ++k) {
        std::complex<float> a = z[k % kHalf];
        std::complex<float> b = std::conj(z[(kHalf - k) % kHalf]);
        std::complex<float> even = 0.5f * (a + b);
        std::complex<float> odd = std::complex<float>(0.0f, -0.5f) * (a - b);
        out[k] = even + t.twiddle[k % kFftSize] * odd;
    }
}

CPsychoModel2::CPsychoModel2() : t_(Model2Tables()) { Reset(); }

void CPsychoModel2::Reset() {
    r1_.assign(kLines, 0.0f);
    r2_.assign(kLines, 0.0f);
    p1_.assign(kLines, {1.0f, 0.0f});
    p2_.assign(kLines, {1.0f, 0.0f});
}

void CPsychoModel2::Analyze(const float* samples, float* smr) {
    const int nb = t_.partitions;
    float windowed[kFftSize];
    for (int i = 0; i < kFftSize; ++i) windowed[i] = samples[i] * t_.window[i];
    std::complex<float> spec[kLines];
    RealFft1024(windowed, spec);

    // Energies scaled so that a full-scale sine peaks at 1 (96 dB).
    constexpr float kScale = 4.0f / kFftSize;
    float energy[kLines];
    float r[kLines];
    std::vector<float> eb(nb, 0.0f), cb(nb, 0.0f);
    for (int w = 0; w < kLines; ++w) {
        std::complex<float> x = spec[w] * kScale;
        float mag = std::abs(x);
        std::complex<float> p = mag > 1e-20f ? x / mag : std::complex<float>(1.0f, 0.0f);
        // Unpredictability: distance from the spectrum extrapolated from the
        // previous two calls, in magnitude and phase.
        float rPred = 2.0f * r1_[w] - r2_[w];
        std::complex<float> pPred = p1_[w] * p1_[w] * std::conj(p2_[w]);
        float denom = mag + std::fabs(rPred);
        float c = denom > 1e-20f ? std::abs(x - rPred * pPred) / denom : 1.0f;
        r2_[w] = r1_[w];
        p2_[w] = p1_[w];
        r1_[w] = mag;
        p1_[w] = p;
        r[w] = mag;
        energy[w] = mag * mag;
        int b = t_.partition[w];
        eb[b] += energy[w];
        cb[b] += energy[w] * c;
    }

    std::vector<float> thrPart(nb);
    for (int b = 0; b < nb; ++b) {
        double ecb = 0, ct = 0;
        for (int bb = 0; bb < nb; ++bb) {
            float s = t_.spread[static_cast<size_t>(bb) * nb + b];
            ecb += eb[bb] * s;
            ct += cb[bb] * s;
        }
        double tb = ecb > 0 ? -0.299 - 0.43 * std::log(std::max(ct / ecb, 1e-30)) : 0.0;
        tb = std::clamp(tb, 0.0, 1.0);
        double snr = std::max<double>(t_.minval[b], tb * kTmn + (1.0 - tb) * kNmt);
        double nbEnergy = ecb * t_.rnorm[b] * std::pow(10.0, -snr / 10.0);
        thrPart[b] = static_cast<float>(nbEnergy / t_.numlines[b]);
    }

    for (int sb = 0; sb < 32; ++sb) {
        double epart = 0;
        float minThr = 1e30f;
        int first = sb * 16, last = std::min(first + 16, kLines - 1);
        for (int w = first; w < last; ++w) {
            epart += energy[w];
            float thr = std::max(thrPart[t_.partition[w]], t_.absthr[w]);
            minThr = std::min(minThr, thr);
        }
        double npart = static_cast<double>(minThr) * (last - first);
        float value = static_cast<float>(10.0 * std::log10(std::max(epart, 1e-30) / std::max(npart, 1e-30)));
        smr[sb] = std::max(smr[sb], value);
    }
    (void)r;
}

}  // namespace lumivale::mp2
