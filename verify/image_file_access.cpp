/*
 * Serves reads of VIDEO_TS files by mapping a file offset through that file's extents to image
 * sectors pulled from a sector source. The listing is sorted by name once, and Files() returns
 * entries built in that same order. Read reports each failure through the error string.
 */
#include "verify/image_file_access.h"

#include <algorithm>
#include <cstring>

namespace lumivale {

namespace {
constexpr uint64_t kSector = 2048;
}

CImageFileAccess::CImageFileAccess(CSectorSource& source, std::vector<DiscFileRecord> files)
    : source_(source), files_(std::move(files)), bounce_(kSector) {
    // bounce_ holds exactly one sector, for pieces that start mid-sector or are shorter than a
    // sector.
    std::sort(files_.begin(), files_.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const DiscFileRecord& f : files_) entries_.push_back({f.name, f.bytes});
}

bool CImageFileAccess::Read(const std::string& name, uint64_t offset, size_t n, uint8_t* out) {
    const auto file = std::find_if(files_.begin(), files_.end(), [&](const auto& f) { return f.name == name; });
    if (file == files_.end() || offset + n > file->bytes) {
        error_ = name + (file == files_.end() ? ": missing" : ": shorter than asked");
        return false;
    }
    uint64_t extentStart = 0;  // the file byte the extent begins at
    for (const DiscFileExtent& e : file->extents) {
        const uint64_t extentEnd = extentStart + e.bytes;
        // Only the extent holding the current offset takes part; once offset passes its end, the
        // loop moves to the next extent.
        while (n > 0 && offset >= extentStart && offset < extentEnd) {
            const uint64_t inExtent = offset - extentStart;
            // For example, offset 6244 into an extent at sector 500 gives 6244 / 2048 = 3, so
            // sector 503, starting 100 bytes in.
            const uint32_t sector = e.sector + uint32_t(inExtent / kSector);
            const size_t within = size_t(inExtent % kSector);
            const uint64_t room = std::min<uint64_t>(n, extentEnd - offset);
            bool ok;
            size_t took;
            if (within == 0 && room >= kSector) {
                // Aligned runs go straight to the caller's buffer, at most 1 << 20 sectors per
                // call. A tail shorter than a sector is left for the bounce path on the next pass.
                const uint32_t sectors = uint32_t(std::min<uint64_t>(room / kSector, 1u << 20));
                ok = source_.ReadSectors(sector, sectors, out) != 0;
                took = size_t(sectors) * kSector;
            } else {
                ok = source_.ReadSectors(sector, 1, bounce_.data()) != 0;
                took = size_t(std::min<uint64_t>(room, kSector - within));
                std::memcpy(out, bounce_.data() + within, took);
            }
            if (!ok) {
                error_ = name + ": sector " + std::to_string(sector) + " of the image cannot be read";
                return false;
            }
            out += took;
            offset += took;
            n -= took;
        }
        extentStart = extentEnd;
    }
    // Bytes still owed here mean the extents cover less than the file's recorded length.
    if (n > 0) {
        error_ = name + ": its extents end before its length";
        return false;
    }
    return true;
}

}  // namespace lumivale
