// Disc image files given to "burn": the input is the image from its sector
// 16 (the volume descriptors) on; the sixteen system sectors before are
// zeros.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "discimage/iso_disc.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivale;
    std::vector<uint8_t> image(16 * 2048, 0);
    image.insert(image.end(), data, data + size);
    const std::string path = fuzz::WriteFile("image.iso", image.data(), image.size());
    ISO_Disc disc;
    if (disc.Open(path) > 0) {
        std::vector<uint8_t> sectors(2048 * 4);
        for (uint32_t lba = 0; lba < disc.SectorCount() + 2; lba += 3)
            (void)disc.ReadSectors(lba, 4, sectors.data());
        (void)disc.ReadSector(sectors.data(), -1);
    }
    return 0;
}
