// Photos: JPEG (with its EXIF orientation), PNG, TIFF, GIF and BMP, through
// the reader the slide show uses, then turned and resized as a slide is.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image_reader.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivale;
    const std::string path = fuzz::WriteFile("photo", data, size);
    RgbImage image;
    std::string error;
    // A budget of 4 megapixels keeps each run short; the refusal above it is
    // the same code at any budget.
    if (ReadImageFile(path, image, &error, int64_t(1) << 22)) {
        ApplyOrientation(image, 6);
        RgbImage small;
        (void)ResizeRgb(image, 64, 48, small);
    }
    return 0;
}
