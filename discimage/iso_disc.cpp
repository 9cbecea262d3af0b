#include "discimage/iso_disc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>

#include "core/byte_io.h"
#include "discimage/udf_descriptor.h"
#include "discimage/udf_layout.h"

namespace lumivale {

namespace {
constexpr size_t kSector = 2048;
// The longest volume descriptor sequence looked through (ECMA-167 asks for
// at least 16 sectors for each copy).
constexpr uint32_t kLongestSequence = 64;

bool ReadAt(int fd, uint8_t* out, uint32_t sector) {
    return ::pread(fd, out, kSector, off_t(sector) * off_t(kSector)) == ssize_t(kSector);
}

// A descriptor with this identifier, recorded at `sector` and with a sound tag checksum.
bool IsDescriptor(const uint8_t* d, uint16_t identifier, uint32_t sector) {
    return GetLE16(d, udf::TAG::TAG_IDENTIFIER) == identifier && d[udf::TAG::TAG_CHECKSUM] == udf::TagChecksum(d) &&
           GetLE32(d, udf::TAG::TAG_LOCATION) == sector;
}

// The sectors a UDF volume needs, up to the end of its partition or of its
// main descriptor sequence, whichever lies further; 0 without a UDF anchor at
// sector 256.
uint32_t UdfVolumeEnd(int fd) {
    uint8_t d[kSector];
    const uint32_t anchor = uint32_t(udf::LAYOUT::ANCHOR);  // every UDF volume has an anchor there
    if (!ReadAt(fd, d, anchor) || !IsDescriptor(d, udf::TAG_ANCHOR_VDP, anchor)) return 0;
    const uint32_t sequenceBytes = GetLE32(d, udf::AVDP::MAIN_VDS_EXTENT + udf::EXTENT_AD::EXTENT_LENGTH);
    const uint32_t sequence = GetLE32(d, udf::AVDP::MAIN_VDS_EXTENT + udf::EXTENT_AD::EXTENT_LOCATION);
    const uint32_t count = std::min<uint32_t>(sequenceBytes / kSector, kLongestSequence);
    uint64_t end = std::max<uint64_t>(anchor + 1, uint64_t(sequence) + count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadAt(fd, d, sequence + i)) break;
        if (IsDescriptor(d, udf::TAG_TERMINATING_D, sequence + i)) break;
        if (IsDescriptor(d, udf::TAG_PARTITION_D, sequence + i))
            end = std::max<uint64_t>(end, uint64_t(GetLE32(d, udf::PD::PARTITION_STARTING_LOCATION)) +
                                              GetLE32(d, udf::PD::PARTITION_LENGTH));
    }
    return uint32_t(std::min<uint64_t>(end, UINT32_MAX));
}
}

ISO_Disc::ISO_Disc() = default;

ISO_Disc::~ISO_Disc() { Close(); }

void ISO_Disc::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    sectors_ = 0;
    bytes_ = 0;
}

int ISO_Disc::Open(const std::string& imagePath) {
    Close();
    error_.clear();
    path_ = imagePath;
    const int fd = ::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = imagePath + ": " + std::strerror(errno);
        return 0;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = imagePath + ": not a disc image file";
        ::close(fd);
        return 0;
    }
    const uint64_t sectors = (uint64_t(st.st_size) + kSector - 1) / kSector;
    if (sectors == 0 || sectors > uint64_t(INT_MAX)) {
        error_ = imagePath + (sectors == 0 ? ": empty file" : ": file too large");
        ::close(fd);
        return 0;
    }
    // A disc image starts its ISO 9660 volume descriptors at sector 16; the
    // primary one says how many sectors the volume has (both byte orders). An
    // image with a UDF file system alone (no ISO 9660 bridge) is known by its
    // anchor at sector 256 instead.
    uint8_t pvd[kSector] = {};
    const bool read = ::pread(fd, pvd, kSector, off_t(16) * kSector) == ssize_t(kSector);
    const uint32_t volume = uint32_t(pvd[80]) | uint32_t(pvd[81]) << 8 | uint32_t(pvd[82]) << 16 |
                            uint32_t(pvd[83]) << 24;
    const uint32_t volumeBe = uint32_t(pvd[84]) << 24 | uint32_t(pvd[85]) << 16 | uint32_t(pvd[86]) << 8 | pvd[87];
    const bool iso = read && pvd[0] == 1 && std::memcmp(pvd + 1, "CD001", 5) == 0 && volume == volumeBe && volume >= 17;
    const uint32_t needed = iso ? volume : UdfVolumeEnd(fd);
    if (needed == 0) {
        error_ = imagePath + ": not a disc image (no ISO 9660 volume descriptor, no UDF anchor)";
        ::close(fd);
        return 0;
    }
    if (uint64_t(needed) > sectors) {
        error_ = imagePath + ": the image is cut short: its volume has " + std::to_string(needed) +
                 " sectors, the file " + std::to_string(sectors);
        ::close(fd);
        return 0;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    fd_ = fd;
    bytes_ = uint64_t(st.st_size);
    sectors_ = uint32_t(sectors);
    return int(sectors_);
}

int ISO_Disc::ReadSector(uint8_t* out, int32_t sector) {
    if (sector < 0) return 0;
    return ReadSectors(uint32_t(sector), 1, out) ? int(kSector) : 0;
}

int ISO_Disc::ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) {
    if (fd_ < 0 || uint64_t(lba) + count > sectors_) return 0;
    const uint64_t offset = uint64_t(lba) * kSector;
    const size_t want = size_t(count) * kSector;
    // Only the last sector of a file whose length is not whole sectors is short.
    const size_t expect = size_t(std::min<uint64_t>(want, bytes_ - offset));
    size_t done = 0;
    while (done < expect) {
        const ssize_t r = ::pread(fd_, out + done, expect - done, off_t(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            error_ = path_ + ": " + (r < 0 ? std::strerror(errno) : "file became shorter while it was read");
            std::memset(out + done, 0, want - done);
            return 0;
        }
        done += size_t(r);
    }
    std::memset(out + done, 0, want - done);
    return 1;
}

}  // namespace lumivale
