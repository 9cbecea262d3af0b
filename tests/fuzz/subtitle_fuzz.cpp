// Feeds arbitrary bytes to the text cue reader and the VobSub index reader;
// the first byte picks the reader.

#include <cstddef>
#include <cstdint>
#include <string>

#include "subtitle/sub_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        lumivale::CSubText cues;
        if (cues.ReadText(text))
            for (const auto& cue : cues.Cues()) (void)lumivale::DecodeCueText(cue.text);
    } else {
        lumivale::CSubSUB index;
        index.ReadIndex(text);
        (void)index.PaletteYCrCb();
    }
    return 0;
}
