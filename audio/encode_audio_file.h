#pragma once
// Encoding a WAV file into a Layer II elementary stream file, with progress
// and cancellation: what `lumivale encode-audio` and the benchmark run.

#include <string>

#include "core/progress.h"

namespace lumivale {

// Encodes `wavPath` (any WAV the resampler accepts) into `mp2Path`. The output
// is written under a temporary name and renamed only when complete, so a
// failed or cancelled encode leaves no file that looks whole. Returns non-zero
// on success; otherwise `error` holds the message for the user.
int EncodeWavToMp2(const std::string& wavPath, const std::string& mp2Path, CProgress* progress,
                   std::string& error);

}  // namespace lumivale
