// YUV4MPEG2 input of encode-video: the header, then every picture, read at
// the file's own size and into a smaller picture.

#include <cstddef>
#include <cstdint>
#include <string>

#include "mpeg2enc/y4m_reader.h"
#include "picture/yuv_image.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivale;
    const std::string path = fuzz::WriteFile("input.y4m", data, size);
    CY4mReader reader;
    if (reader.Open(path) != CY4mReader::OpenResult::kOk) return 0;
    (void)reader.PictureCount();
    CYUV420Image same, other;
    if (!same.Allocate(reader.Width(), reader.Height()) || !other.Allocate(16, 16)) return 0;
    for (int i = 0; i < 64; ++i)
        if (!reader.NextPicture(i & 1 ? other : same)) break;
    (void)reader.Truncated();
    return 0;
}
