// Program streams: a VOB of a title set (or a lone .vob) opened as a source,
// its first block scanned for streams, and the whole read back through the
// VOB stream the decoder reads from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/title_set.h"
#include "media/vob_stream.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivale;
    const bool lone = size > 0 && (data[0] & 1);
    const std::string path = fuzz::WriteFile(lone ? "holiday.vob" : "VTS_01_1.VOB", data, size);
    CTitleSet titleSet;
    if (OpenTitleSet(path, titleSet)) {
        CVobStream stream(titleSet);
        std::vector<uint8_t> buffer(4096);
        (void)stream.Size();
        for (int64_t at : {int64_t(0), int64_t(size / 2), int64_t(size) + 100}) {
            if (!stream.SetPointer(at)) continue;
            int count = 0;
            while (stream.Read(buffer.data(), int(buffer.size()), 1, &count) && count > 0) {
            }
        }
    }
    ScanProgramStreams(data, size, titleSet);
    return 0;
}
