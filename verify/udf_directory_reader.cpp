/*
 * Reads the UDF side of an image the way a player reaches VIDEO_TS: anchor, volume descriptor
 * sequence, file set descriptor, root directory, then VIDEO_TS. CUdfWalk holds a one-sector buffer
 * and the partition start. Read fills the partition start from the partition descriptor before any
 * File Entry is read, because every ICB block is relative to it. Each step that fails stores a
 * reason in `problem` and returns early, so `read` is set only after every VIDEO_TS file's entry
 * was parsed. Directory reads and the descriptor scan are capped in size.
 */
#include "verify/udf_directory_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_io.h"
#include "discimage/udf_descriptor.h"
#include "discimage/udf_layout.h"

namespace lumivale {

namespace {

using namespace udf;
// Caps a directory at 1 MiB so a corrupt length cannot force a huge read.
constexpr uint32_t kMaxDirectoryBytes = 1u << 20;
// Caps the descriptor scan at 64 sectors, even if the anchor declares a longer sequence.
constexpr uint32_t kMaxVdsSectors = 64;

struct FileEntryFacts {
    uint8_t fileType = 0;
    uint64_t bytes = 0;
    std::vector<DiscFileExtent> extents;  // absolute sectors
};

// The partition start must be set before FileEntry is called, since blocks are added to it;
// Sector() shows the last sector ReadTagged loaded.
class CUdfWalk {
public:
    explicit CUdfWalk(CSectorSource& source) : source_(source) {}

    // Sector `s` into sector_, its tag checked to be `tag` (with its checksum).
    bool ReadTagged(uint32_t s, uint16_t tag) {
        // Sectors past the end of the image are refused before any read.
        if (s >= source_.SectorCount() || !source_.ReadSectors(s, 1, sector_)) return false;
        // Both the tag identifier and the tag checksum must match.
        return GetLE16(sector_, TAG::TAG_IDENTIFIER) == tag && TagChecksum(sector_) == sector_[TAG::TAG_CHECKSUM];
    }
    const uint8_t* Sector() const { return sector_; }

    bool FileEntry(uint32_t block, FileEntryFacts& fe) {
        if (!ReadTagged(partitionStart + block, TAG_FILE_ENTRY)) return false;
        fe.fileType = sector_[FE::FILE_TYPE];
        // The information length is 64 bits, built from two 32-bit halves.
        fe.bytes = GetLE32(sector_, FE::INFORMATION_LENGTH) |
                   uint64_t(GetLE32(sector_, FE::INFORMATION_LENGTH + 4)) << 32;
        const uint32_t ea = GetLE32(sector_, FE::LENGTH_OF_EXTENDED_ATTRIBUTES);
        const uint32_t ad = GetLE32(sector_, FE::LENGTH_OF_ALLOCATION_DESCRIPTORS);
        // The extended attributes and descriptors must fit in the sector after the fixed part. The
        // sum is taken in 64 bits so large lengths cannot wrap.
        if (uint64_t(FE::FIXED_SIZE) + ea + ad > kSectorSize) return false;
        // The low three bits of the ICB flags pick the descriptor form: 0 short and 1 long. Any
        // other form is refused.
        const unsigned adType = GetLE16(sector_, FE::ICB_FLAGS) & 7;
        const uint8_t* p = sector_ + FE::FIXED_SIZE + ea;
        const size_t step = adType == 0 ? SHORT_AD::SIZE : adType == 1 ? LONG_AD::SIZE : 0;
        if (step == 0) return false;  // embedded data: no DVD file is stored so
        for (size_t at = 0; at + step <= ad; at += step) {
            // The top two bits of an extent length give the extent type and are masked off.
            const uint32_t length = GetLE32(p, at) & 0x3FFFFFFF;
            // A zero length ends the descriptor list early.
            if (length == 0) break;
            // Both descriptor forms keep the block number 4 bytes in; adding the partition start
            // makes it an absolute sector.
            fe.extents.push_back({partitionStart + GetLE32(p, at + 4), length});
        }
        return true;
    }

    // The named entries of a directory: name, characteristics, ICB block,
    // and the byte of the image where the identifier lies.
    struct Fid {
        std::string name;
        uint8_t characteristics;
        uint32_t icbBlock;
    };
    bool Directory(const FileEntryFacts& dir, std::vector<Fid>& out) {
        if (dir.bytes > kMaxDirectoryBytes) return false;
        std::vector<uint8_t> bytes;
        for (const DiscFileExtent& e : dir.extents) {
            // Extents are read in whole sectors, then cut back to their byte length, e.g. 3000
            // bytes read 2 sectors and keep 3000.
            const uint32_t sectors = (e.bytes + kSectorSize - 1) / kSectorSize;
            if (uint64_t(e.sector) + sectors > source_.SectorCount() || bytes.size() + e.bytes > kMaxDirectoryBytes)
                return false;
            const size_t at = bytes.size();
            bytes.resize(at + size_t(sectors) * kSectorSize);
            if (!source_.ReadSectors(e.sector, sectors, bytes.data() + at)) return false;
            bytes.resize(at + e.bytes);
        }
        // If the extents hold less than the directory's information length, the directory counts
        // as damaged.
        if (bytes.size() < dir.bytes) return false;
        for (size_t pos = 0; pos + FID::FILE_IDENTIFIER <= dir.bytes;) {
            const uint8_t* f = bytes.data() + pos;
            // Any record that is not a File Identifier Descriptor fails the whole directory.
            if (GetLE16(f, TAG::TAG_IDENTIFIER) != TAG_FILE_IDENTIFIER_D) return false;
            const size_t nameLength = f[FID::LENGTH_OF_FILE_IDENTIFIER];
            const size_t iu = GetLE16(f, FID::LENGTH_OF_IMPLEMENTATION_USE);
            // Each identifier record is padded to a multiple of four bytes, e.g. a raw length of
            // 53 takes 56.
            const size_t size = (FID::FILE_IDENTIFIER + iu + nameLength + 3) & ~size_t(3);
            if (pos + size > dir.bytes) return false;
            Fid fid{{}, f[FID::FILE_CHARACTERISTICS], GetLE32(f, FID::ICB + LONG_AD::LOGICAL_BLOCK_NUMBER)};
            const uint8_t* name = f + FID::FILE_IDENTIFIER + iu;
            // A first byte of 8 means one byte per character, copied as is. A first byte of 16
            // means two bytes per character, and only the second byte of each pair is kept. Names
            // of length 0 or 1, like the parent entry, stay empty.
            if (nameLength > 1 && name[0] == 8) fid.name.assign(reinterpret_cast<const char*>(name + 1), nameLength - 1);
            if (nameLength > 1 && name[0] == 16)
                for (size_t i = 1; i + 1 < nameLength; i += 2) fid.name += char(name[i + 1]);
            // Names are upper-cased, so the VIDEO_TS lookup and later file-name matches ignore
            // case.
            std::transform(fid.name.begin(), fid.name.end(), fid.name.begin(),
                           [](unsigned char c) { return char(std::toupper(c)); });
            out.push_back(std::move(fid));
            pos += size;
        }
        return true;
    }

    // Set by Read from the partition descriptor.
    uint32_t partitionStart = 0;
    uint32_t partitionLength = 0;

private:
    CSectorSource& source_;
    uint8_t sector_[kSectorSize]{};
};

constexpr uint8_t kDeleted = 0x04;

}  // namespace

DiscDirectory CUdfDirectoryReader::Read(CSectorSource& source) {
    DiscDirectory out;
    CUdfWalk walk(source);
    if (!walk.ReadTagged(LAYOUT::ANCHOR, TAG_ANCHOR_VDP)) {
        out.problem = "no UDF anchor at sector 256";
        return out;
    }
    const uint32_t vdsLength = GetLE32(walk.Sector(), AVDP::MAIN_VDS_EXTENT + EXTENT_AD::EXTENT_LENGTH);
    const uint32_t vds = GetLE32(walk.Sector(), AVDP::MAIN_VDS_EXTENT + EXTENT_AD::EXTENT_LOCATION);
    uint32_t fsdBlock = 0;
    bool havePartition = false, haveVolume = false;
    // A later partition or logical volume descriptor overwrites an earlier one. The scan stops at
    // a terminating descriptor, a failed read, or the cap.
    for (uint32_t s = 0; s < std::min(vdsLength / uint32_t(kSectorSize), kMaxVdsSectors); ++s) {
        uint8_t d[kSectorSize];
        if (vds + s >= source.SectorCount() || !source.ReadSectors(vds + s, 1, d)) break;
        const uint16_t tag = GetLE16(d, TAG::TAG_IDENTIFIER);
        if (tag == TAG_TERMINATING_D) break;
        if (tag == TAG_PARTITION_D) {
            walk.partitionStart = GetLE32(d, PD::PARTITION_STARTING_LOCATION);
            walk.partitionLength = GetLE32(d, PD::PARTITION_LENGTH);
            havePartition = true;
        } else if (tag == TAG_LOGICAL_VD) {
            // The file set descriptor's block comes from the long_ad in the logical volume's
            // contents-use field.
            fsdBlock = GetLE32(d, LVD::LOGICAL_VOLUME_CONTENTS_USE + LONG_AD::LOGICAL_BLOCK_NUMBER);
            haveVolume = true;
        }
    }
    if (!havePartition || !haveVolume) {
        out.problem = "its volume descriptor sequence names no partition or no logical volume";
        return out;
    }
    // The volume's size is the end of its partition.
    out.volumeSectors = walk.partitionStart + walk.partitionLength;
    if (!walk.ReadTagged(walk.partitionStart + fsdBlock, TAG_FILE_SET_D)) {
        out.problem = "no file set descriptor where the logical volume says";
        return out;
    }
    const uint32_t rootBlock = GetLE32(walk.Sector(), FSD::ROOT_DIRECTORY_ICB + LONG_AD::LOGICAL_BLOCK_NUMBER);
    FileEntryFacts root;
    std::vector<CUdfWalk::Fid> rootFids;
    if (!walk.FileEntry(rootBlock, root) || !walk.Directory(root, rootFids)) {
        out.problem = "its root directory is damaged";
        return out;
    }
    const auto videoTs = std::find_if(rootFids.begin(), rootFids.end(), [](const CUdfWalk::Fid& f) {
        // Only a directory entry that is not marked deleted counts.
        return f.name == "VIDEO_TS" && (f.characteristics & FID::CHARACTERISTIC_DIRECTORY) && !(f.characteristics & kDeleted);
    });
    if (videoTs == rootFids.end()) {
        out.problem = "its root directory has no VIDEO_TS folder";
        return out;
    }
    FileEntryFacts dir;
    std::vector<CUdfWalk::Fid> fids;
    if (!walk.FileEntry(videoTs->icbBlock, dir) || !walk.Directory(dir, fids)) {
        out.problem = "its VIDEO_TS directory is damaged";
        return out;
    }
    for (const CUdfWalk::Fid& fid : fids) {
        // Subdirectories, the parent entry and deleted entries are skipped; every remaining entry
        // must have a readable File Entry or the listing fails.
        if (fid.characteristics & (FID::CHARACTERISTIC_DIRECTORY | FID::CHARACTERISTIC_PARENT | kDeleted)) continue;
        FileEntryFacts fe;
        if (!walk.FileEntry(fid.icbBlock, fe)) {
            out.problem = "the File Entry of " + fid.name + " is damaged";
            return out;
        }
        DiscFileRecord f;
        f.name = fid.name;
        f.bytes = fe.bytes;
        f.extents = fe.extents;
        // recordAt is the byte offset of the file's File Entry sector in the image.
        f.recordAt = uint64_t(walk.partitionStart + fid.icbBlock) * kSectorSize;
        out.files.push_back(std::move(f));
    }
    out.read = true;
    return out;
}

}  // namespace lumivale
