#pragma once
// The polyphase analysis filterbank of ISO/IEC 11172-3 Annex C.
// A plain version and an SSE2 version with the same summation order, so both
// give identical sub-band samples; the encoder picks one once.

#include "platform/cpu_features.h"

namespace lumivale::mp2 {

// One filterbank step: `window` holds the 512 most recent input samples in
// time order (oldest first, normalised to -1..1); `out` receives the 32
// sub-band samples.
using AnalyzeFn = void (*)(const float* window, float* out);

void AnalyzeScalar(const float* window, float* out);
void AnalyzeSse2(const float* window, float* out);
// The SSE2 version when the processor has it, else the plain one.
AnalyzeFn SelectAnalyze(const CpuFeatures& cpu);

}  // namespace lumivale::mp2
