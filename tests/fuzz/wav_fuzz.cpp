// WAV files (narration and music): the header reader, then the whole file
// as 48 kHz stereo through the resampler.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivale;
    const std::string path = fuzz::WriteFile("sound.wav", data, size);
    std::string error;
    CWavPcmSupply supply;
    if (supply.Open(path, error)) {
        (void)supply.ExpectedBytes();
        std::vector<uint8_t> pcm(4 * 1152);
        for (int i = 0; i < 4096 && supply.ReadPcm(pcm.data(), int(pcm.size())) > 0; ++i) {
        }
    }
    return 0;
}
