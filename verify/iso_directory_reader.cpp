/*
 * Finds the VIDEO_TS folder on an image's ISO 9660 side and lists its files. It reads the primary
 * volume descriptor at sector 16 and checks its byte orders and block size. It then reads the root
 * directory whose record the descriptor embeds and looks there for a directory named VIDEO_TS.
 * Finally it reads that directory and turns each file record into a name, a length and one extent.
 * Any failure returns at once with read left false and the reason in problem.
 */
#include "verify/iso_directory_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/byte_io.h"
#include "discimage/iso9660_layout.h"

namespace lumivale {

namespace {

using namespace iso9660;
constexpr size_t kSector = 2048;
// A directory longer than this is not one our players would read either.
constexpr uint32_t kMaxDirectorySectors = 256;

bool ReadExtent(CSectorSource& source, uint32_t sector, uint32_t bytes, std::vector<uint8_t>& out) {
    // Lengths round up, so 5000 bytes read as 3 sectors. A zero length, more than
    // kMaxDirectorySectors, or a run past the image fails before anything is read.
    const uint32_t sectors = (bytes + kSector - 1) / kSector;
    if (sectors == 0 || sectors > kMaxDirectorySectors || uint64_t(sector) + sectors > source.SectorCount())
        return false;
    out.assign(size_t(sectors) * kSector, 0);
    return source.ReadSectors(sector, sectors, out.data()) != 0;
}

// Calls `each(record, offset)` for every record of a directory's bytes;
// false when a record runs past the directory.
bool EachRecord(const std::vector<uint8_t>& dir, const std::function<void(const uint8_t*, size_t)>& each) {
    size_t pos = 0;
    while (pos < dir.size()) {
        const size_t len = dir[pos + DR::LENGTH_OF_DIRECTORY_RECORD];
        if (len == 0) {  // the rest of this sector is padding
            // A zero length byte sends pos to the next 2048-byte boundary, so pos 2040 becomes
            // 2048.
            pos = (pos / kSector + 1) * kSector;
            continue;
        }
        // The walk stops on a record shorter than the fixed part, one running past the buffer, or
        // one whose identifier overruns the record's own length.
        if (len < DR::SELF_SIZE || pos + len > dir.size() ||
            DR::FILE_IDENTIFIER + size_t(dir[pos + DR::LENGTH_OF_FILE_IDENTIFIER]) > len)
            return false;
        each(dir.data() + pos, pos);
        pos += len;
    }
    return true;
}

std::string Identifier(const uint8_t* r) {
    // The version suffix and a trailing dot are dropped and letters upper-cased, so
    // "video_ts.ifo;1" becomes "VIDEO_TS.IFO".
    std::string id(reinterpret_cast<const char*>(r + DR::FILE_IDENTIFIER), r[DR::LENGTH_OF_FILE_IDENTIFIER]);
    const auto semicolon = id.find(';');
    if (semicolon != std::string::npos) id.resize(semicolon);
    if (!id.empty() && id.back() == '.') id.pop_back();
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return id;
}

}  // namespace

DiscDirectory CIsoDirectoryReader::Read(CSectorSource& source) {
    DiscDirectory out;
    uint8_t pvd[kSector];
    if (source.SectorCount() <= 16 || !source.ReadSectors(16, 1, pvd) || pvd[PVD::VOLUME_DESCRIPTOR_TYPE] != VD_TYPE_PRIMARY ||
        std::memcmp(pvd + PVD::STANDARD_IDENTIFIER, "CD001", 5) != 0) {
        out.problem = "no ISO 9660 primary volume descriptor at sector 16";
        return out;
    }
    out.volumeSectors = GetLE32(pvd, PVD::VOLUME_SPACE_SIZE);
    // The field is stored little-endian, then big-endian in the next four bytes; the two copies
    // must agree.
    if (GetBE32(pvd, PVD::VOLUME_SPACE_SIZE + 4) != out.volumeSectors) {
        out.problem = "the volume size differs between its two byte orders";
        return out;
    }
    if (GetLE16(pvd, PVD::LOGICAL_BLOCK_SIZE) != kSector) {
        out.problem = "its logical blocks are not 2048 bytes";
        return out;
    }
    const uint8_t* root = pvd + PVD::ROOT_DIRECTORY_RECORD;
    std::vector<uint8_t> dir;
    if (!ReadExtent(source, GetLE32(root, DR::LOCATION_OF_EXTENT), GetLE32(root, DR::DATA_LENGTH), dir)) {
        out.problem = "its root directory lies outside the image";
        return out;
    }
    uint32_t videoTsSector = 0, videoTsBytes = 0;
    bool found = false;
    // If several directories are named VIDEO_TS, the last one's extent is kept.
    const bool rootOk = EachRecord(dir, [&](const uint8_t* r, size_t) {
        if ((r[DR::FILE_FLAGS] & DR::FLAG_DIRECTORY) && Identifier(r) == "VIDEO_TS") {
            videoTsSector = GetLE32(r, DR::LOCATION_OF_EXTENT);
            videoTsBytes = GetLE32(r, DR::DATA_LENGTH);
            found = true;
        }
    });
    if (!rootOk || !found) {
        out.problem = rootOk ? "its root directory has no VIDEO_TS folder" : "its root directory is damaged";
        return out;
    }
    if (!ReadExtent(source, videoTsSector, videoTsBytes, dir)) {
        out.problem = "its VIDEO_TS directory lies outside the image";
        return out;
    }
    const bool listed = EachRecord(dir, [&](const uint8_t* r, size_t pos) {
        if (r[DR::FILE_FLAGS] & DR::FLAG_DIRECTORY) return;  // "." and ".." among them
        DiscFileRecord f;
        f.name = Identifier(r);
        f.bytes = GetLE32(r, DR::DATA_LENGTH);
        f.extents.push_back({GetLE32(r, DR::LOCATION_OF_EXTENT), uint32_t(f.bytes)});
        // This is the record's byte position in the whole image, which findings point at.
        f.recordAt = uint64_t(videoTsSector) * kSector + pos;
        // A record whose two byte orders disagree gives each reader its own file.
        if (GetBE32(r, DR::LOCATION_OF_EXTENT + 4) != f.extents[0].sector || GetBE32(r, DR::DATA_LENGTH + 4) != f.bytes)
            f.byteOrdersDiffer = true;
        out.files.push_back(std::move(f));
    });
    if (!listed) {
        out.problem = "its VIDEO_TS directory is damaged";
        return out;
    }
    out.read = true;
    return out;
}

}  // namespace lumivale
