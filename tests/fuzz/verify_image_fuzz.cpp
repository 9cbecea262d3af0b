// The disc check over a disc image held in memory. The input gives the
// image sparsely, as it mostly is zeros: a 32-bit little-endian sector count,
// then pieces of a 32-bit sector number and the 2048 bytes of that sector
// (a short last piece is zero-padded); every other sector is zeros.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "discimage/sector_source.h"
#include "verify/dvd_verifier.h"

namespace {

constexpr size_t kSector = 2048;
// Enough for an image of a short title, small enough to stay quick.
constexpr uint32_t kMaxSectors = 1u << 16;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

class CSparseImage : public lumivale::CSectorSource {
public:
    CSparseImage(const uint8_t* data, size_t size) {
        if (size < 4) return;
        count_ = std::min(Le32(data), kMaxSectors);
        for (size_t at = 4; at + 4 < size; at += 4 + kSector) {
            std::vector<uint8_t> sector(kSector, 0);
            std::memcpy(sector.data(), data + at + 4, std::min(kSector, size - at - 4));
            sectors_[Le32(data + at)] = std::move(sector);
        }
    }
    uint32_t SectorCount() const override { return count_; }
    int ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) override {
        if (uint64_t(lba) + count > count_) return 0;
        for (uint32_t k = 0; k < count; ++k, out += kSector) {
            const auto it = sectors_.find(lba + k);
            if (it == sectors_.end()) std::memset(out, 0, kSector);
            else std::memcpy(out, it->second.data(), kSector);
        }
        return 1;
    }

private:
    uint32_t count_ = 0;
    std::map<uint32_t, std::vector<uint8_t>> sectors_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSparseImage image(data, size);
    (void)lumivale::CDvdVerifier().VerifyImage(image, "fuzz.iso");
    return 0;
}
