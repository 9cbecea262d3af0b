#pragma once
// Psychoacoustic model 2 of ISO/IEC 11172-3 Annex D for 48 kHz: from 1024
// input samples, the signal-to-mask ratio of each sub-band.

#include <complex>
#include <vector>

#include "platform/cpu_features.h"

namespace lumivale::mp2 {

inline constexpr int kFftSize = 1024;
inline constexpr int kLines = kFftSize / 2 + 1;
inline constexpr int kMaxPartitions = 128;

// The model's fixed tables for 48 kHz, built once: the threshold-calculation
// partitions (about a third of a critical band each), their spreading and the
// absolute threshold per spectral line.
struct PsychoTables {
    int partitions = 0;
    std::vector<int> partition;     // line -> partition
    std::vector<int> numlines;      // lines per partition
    std::vector<float> bval;        // partition centre, Bark
    std::vector<float> minval;      // lowest SNR per partition, dB
    std::vector<float> rnorm;       // spreading normalisation per partition
    std::vector<float> spread;      // [masker * partitions + maskee]
    std::vector<float> spreadT;     // [maskee * partitions + masker]
    std::vector<int> spreadLo, spreadHi;  // maskers that reach each maskee
    std::vector<float> absthr;      // per line, energy
    std::vector<float> window;      // Hann window, 1024
    std::vector<std::complex<float>> twiddle;  // e^(-2 pi i k / 1024)
    std::vector<float> stageCos, stageSin;     // per FFT stage of half-size h, at [h + k]
    std::vector<int> bitrev;
    PsychoTables();
};
const PsychoTables& Model2Tables();

// One channel's model state: the spectra of the two previous calls, from
// which the next spectrum is predicted.
// In-place complex FFT of 512 points on split real and imaginary arrays.
// The SSE2 version does the same operations in the same order, four
// butterflies at a time, so both give identical spectra.
using FftFn = void (*)(float* re, float* im);
void Fft512Scalar(float* re, float* im);
void Fft512Sse2(float* re, float* im);
FftFn SelectFft(const CpuFeatures& cpu);

// The spectrum of 1024 real samples, lines 0..512.
void RealFft1024(const float* in, std::complex<float>* out, FftFn fft);

class CPsychoModel2 {
public:
    CPsychoModel2();
    void SetFft(FftFn fft) { fft_ = fft; }
    void Reset();
    // samples: 1024 consecutive inputs (normalised to -1..1); smr: 32 values
    // in dB, raised to at least what each call gives (take the larger of
    // several calls over one frame).
    void Analyze(const float* samples, float* smr);

private:
    const PsychoTables& t_;
    FftFn fft_ = Fft512Scalar;
    std::vector<float> r1_, r2_;                 // magnitudes one and two calls back
    std::vector<std::complex<float>> p1_, p2_;   // unit phasors
};


}  // namespace lumivale::mp2
