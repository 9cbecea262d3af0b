#pragma once
// Psychoacoustic model 2 of ISO/IEC 11172-3 Annex D for 48 kHz: from 1024
// input samples, the signal-to-mask ratio of each sub-band.

#include <complex>
#include <vector>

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
    std::vector<std::complex<float>> twiddle;  // FFT
    std::vector<int> bitrev;
    PsychoTables();
};
const PsychoTables& Model2Tables();

// One channel's model state: the spectra of the two previous calls, from
// which the next spectrum is predicted.
class CPsychoModel2 {
public:
    CPsychoModel2();
    void Reset();
    // samples: 1024 consecutive inputs (normalised to -1..1); smr: 32 values
    // in dB, raised to at least what each call gives (take the larger of
    // several calls over one frame).
    void Analyze(const float* samples, float* smr);

private:
    const PsychoTables& t_;
    std::vector<float> r1_, r2_;                 // magnitudes one and two calls back
    std::vector<std::complex<float>> p1_, p2_;   // unit phasors
};

// In-place complex FFT of size 512 used by the model (exposed for tests).
void Fft512(std::complex<float>* data);
// The spectrum of 1024 real samples, lines 0..512.
void RealFft1024(const float* in, std::complex<float>* out);

}  // namespace lumivale::mp2
