#include "audio/mp2_filterbank.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/mp2_tables.h"

namespace lumivale::mp2 {

namespace {

// The window arranged for time-ordered input: Y[63 - r] = sum over q of
// kWin[q][r] * window[64q + r]. The cosine matrix is folded by its symmetry
// from 32 x 64 to 32 x 32: S[k] = sum over j of kCos[j][k] * Z[j].
struct Kernels {
    alignas(16) float win[8][64];
    alignas(16) float cos[32][32];
    Kernels() {
        for (int q = 0; q < 8; ++q)
            for (int r = 0; r < 64; ++r) win[q][r] = kAnalysisWindow[(63 - r) + 64 * (7 - q)];
        for (int j = 0; j < 32; ++j)
            for (int k = 0; k < 32; ++k)
                cos[j][k] = static_cast<float>(std::cos((2 * k + 1) * j * M_PI / 64.0));
    }
};
const Kernels kK;

// Folds the 64 windowed sums (yr[r] = Y[63 - r]) into the 32 inputs of the
// cosine matrix: pairs of Y that share a cosine, up to its sign.
inline void Fold(const float* yr, float* z) {
    auto y = [yr](int i) { return yr[63 - i]; };
    z[0] = y(16);
    for (int j = 1; j <= 16; ++j) z[j] = y(16 + j) + y(16 - j);
    for (int j = 17; j < 32; ++j) z[j] = y(16 + j) - y(80 - j);
}

}  // namespace

void AnalyzeScalar(const float* window, float* out) {
    float yr[64], z[32];
    for (int r = 0; r < 64; ++r) {
        float acc = 0.0f;
        for (int q = 0; q < 8; ++q) acc += kK.win[q][r] * window[64 * q + r];
        yr[r] = acc;
    }
    Fold(yr, z);
    for (int k = 0; k < 32; ++k) {
        float acc = 0.0f;
        for (int j = 0; j < 32; ++j) acc += kK.cos[j][k] * z[j];
        out[k] = acc;
    }
}

#if defined(__SSE2__)
void AnalyzeSse2(const float* window, float* out) {
    alignas(16) float yr[64];
    float z[32];
    for (int r = 0; r < 64; r += 4) {
        __m128 acc = _mm_setzero_ps();
        for (int q = 0; q < 8; ++q)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(&kK.win[q][r]), _mm_loadu_ps(window + 64 * q + r)));
        _mm_store_ps(yr + r, acc);
    }
    Fold(yr, z);
    for (int k = 0; k < 32; k += 4) {
        __m128 acc = _mm_setzero_ps();
        for (int j = 0; j < 32; ++j)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(&kK.cos[j][k]), _mm_set1_ps(z[j])));
        _mm_storeu_ps(out + k, acc);
    }
}
#else
void AnalyzeSse2(const float* window, float* out) { AnalyzeScalar(window, out); }
#endif

AnalyzeFn SelectAnalyze(const CpuFeatures& cpu) {
#if defined(__SSE2__)
    if (cpu.sse2) return AnalyzeSse2;
#endif
    (void)cpu;
    return AnalyzeScalar;
}

}  // namespace lumivale::mp2
