/*
 * Presents a DVD-Video folder as the sectors of a UDF image with an ISO 9660 bridge, without
 * copying the files. CUDF_DVDFiles scans VIDEO_TS into fixed name slots and maps sectors, counted
 * from the first file's data, onto the files in slot order. UDF_Disc::BuildFromFolder writes all
 * metadata sectors into memory. ReadSector and ReadSectors then serve that metadata, a File Entry
 * per file made on request, the file data read through CUDF_DVDFiles, and a tail of zero sectors
 * and anchor copies. Until BuildFromFolder succeeds, SectorCount() is 0 and nothing reads.
 */
#include "discimage/udf_disc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <optional>
#include <random>

#include "core/byte_io.h"
#include "discimage/iso9660_layout.h"
#include "discimage/udf_descriptor.h"
#include "discimage/udf_layout.h"

namespace lumivale {

using namespace udf;

namespace {

constexpr size_t kSector = udf::kSectorSize;

// Largest file both file systems can describe: ISO 9660 keeps one 32-bit
// length per directory record.
constexpr uint64_t kMaxFileBytes = 0xFFFFF800ull;

std::string ErrnoText(int err) { return std::strerror(err); }

// pread until `n` bytes or end of file; the count read, -1 on an error.
ssize_t ReadFully(int fd, uint8_t* out, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, out + done, n - done, off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // End of file: the short count lets the caller tell a file that shrank from an error.
        if (r == 0) break;
        done += size_t(r);
    }
    return ssize_t(done);
}

}  // namespace

// ---------------------------------------------------------------- CUDF_DVDFiles

CUDF_DVDFiles::CUDF_DVDFiles()
    : sizes_(kTableSize, 0), bytes_(kTableSize, 0), cumulativeEnd_(kTableSize, 0) {
    present_.reserve(kTableSize);
}

CUDF_DVDFiles::~CUDF_DVDFiles() { CloseCached(); }

// Slots 0 to 2 are the VIDEO_TS files, each title set then has 12 slots (IFO, VOB parts 0 to 9,
// BUP), and the last slot is ZZZZ.ZZZ. For example, slot 3 is VTS_01_0.IFO, slot 5 VTS_01_1.VOB,
// slot 14 VTS_01_0.BUP and slot 15 VTS_02_0.IFO. Slot order is also the order of the files' data
// in the image.
std::string CUDF_DVDFiles::FileName(int slot) {
    if (slot < 0 || slot >= kSlotCount) return {};
    if (slot == 0) return "VIDEO_TS.IFO";
    if (slot == 1) return "VIDEO_TS.VOB";
    if (slot == 2) return "VIDEO_TS.BUP";
    if (slot == kSlotCount - 1) return "ZZZZ.ZZZ";
    const int t = (slot - 3) / 12 + 1;
    const int j = (slot - 3) % 12;
    char name[16];
    if (j == 0) std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", t);
    else if (j == 11) std::snprintf(name, sizeof name, "VTS_%02d_0.BUP", t);
    else std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", t, j - 1);
    return name;
}

void CUDF_DVDFiles::CloseCached() {
    if (cachedFd_ >= 0) ::close(cachedFd_);
    cachedFd_ = -1;
    cachedIndex_ = -1;
}

int CUDF_DVDFiles::Scan(const std::string& folder) {
    // Everything from a previous scan is reset first, and present_ is filled only at the very end,
    // so a failed scan leaves no present files.
    CloseCached();
    std::fill(sizes_.begin(), sizes_.end(), 0);
    std::fill(bytes_.begin(), bytes_.end(), 0);
    present_.clear();
    totalSectors_ = 0;
    presentCount_ = 0;
    error_.clear();
    folder_ = folder;
    // A trailing separator is added so that file names can be appended directly.
    if (folder_.empty() || (folder_.back() != '/' && folder_.back() != '\\')) folder_ += '/';

    // 1 present (possibly empty), 0 missing, -1 present but unusable.
    auto probe = [this](int slot) -> int {
        const std::string path = folder_ + FileName(slot);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return 0;
            error_ = path + ": " + ErrnoText(errno);
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            error_ = path + ": not a regular file";
            return -1;
        }
        // A file that is there but cannot be read would silently vanish from
        // the disc; refuse the folder instead.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error_ = path + ": " + ErrnoText(errno);
            return -1;
        }
        ::close(fd);
        if (uint64_t(st.st_size) > kMaxFileBytes) {
            error_ = path + ": file too large for a DVD image";
            return -1;
        }
        bytes_[slot] = uint64_t(st.st_size);
        sizes_[slot] = uint32_t((bytes_[slot] + kSector - 1) / kSector);
        return 1;
    };

    const int ifo = probe(0);
    // VIDEO_TS.IFO must exist and be non-empty; when it exists but is unusable, the message probe
    // set is kept.
    if (ifo <= 0 || sizes_[0] == 0) {
        if (ifo == 0 || sizes_[0] == 0) error_ = folder_ + "VIDEO_TS.IFO: missing or empty";
        return 0;
    }
    for (int slot : {1, 2})
        if (probe(slot) < 0) return 0;
    int titleSets = 0;
    // Title sets are taken in order up to the first missing IFO. Within a set any VOB or BUP may
    // be missing, but one that exists and cannot be used fails the scan.
    for (int t = 1; t <= 99; ++t) {
        const int base = 3 + 12 * (t - 1);
        const int r = probe(base);
        if (r < 0) return 0;
        if (r == 0) break;
        for (int j = 1; j <= 11; ++j)
            if (probe(base + j) < 0) return 0;
        titleSets = t;
    }
    // The table of contents says how many title sets the disc has: one of
    // them missing would leave its titles out of the image without a word.
    const int listed = ListedTitleSets();
    if (listed > titleSets) {
        char name[16];
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", titleSets + 1);
        error_ = folder_ + name + ": missing or unreadable, but VIDEO_TS.IFO lists " + std::to_string(listed) +
                 " title sets";
        return 0;
    }

    // Files of zero bytes have no sectors and get no place in present_. cumulativeEnd_[i] is the
    // relative sector just past present file i, so files of 10 and 5 sectors give {10, 15}.
    uint64_t total = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (sizes_[slot] == 0) continue;
        total += sizes_[slot];
        cumulativeEnd_[present_.size()] = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
        present_.push_back(slot);
    }
    if (total > uint64_t(INT32_MAX) / 2) {
        error_ = folder_ + ": too much data for one disc image";
        present_.clear();
        return 0;
    }
    totalSectors_ = uint32_t(total);
    presentCount_ = int(present_.size());
    return 1;
}

// Reads the first 0x40 bytes of VIDEO_TS.IFO; if they start with DVDVIDEO-VMG, the big-endian
// count at 0x3E is taken. A short read, another header or a count above 99 gives 0, which passes
// the check in Scan.
int CUDF_DVDFiles::ListedTitleSets() const {
    const int fd = ::open((folder_ + FileName(0)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint8_t mat[0x40] = {};
    const bool read = ::pread(fd, mat, sizeof mat, 0) == ssize_t(sizeof mat);
    ::close(fd);
    if (!read || std::memcmp(mat, "DVDVIDEO-VMG", 12) != 0) return 0;
    const int count = mat[0x3E] << 8 | mat[0x3F];
    return count <= 99 ? count : 0;
}

// Keeps one descriptor open, for the file read last, so a run of reads within one file opens it
// only once.
int CUDF_DVDFiles::OpenPresent(int k) {
    if (cachedIndex_ == k && cachedFd_ >= 0) return 1;
    CloseCached();
    const std::string path = folder_ + FileName(present_[k]);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = path + ": " + ErrnoText(errno);
        return 0;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    cachedFd_ = fd;
    cachedIndex_ = k;
    return 1;
}

int CUDF_DVDFiles::ReadFileSector(uint32_t rel, uint8_t* out) { return ReadFileSectors(rel, 1, out); }

int CUDF_DVDFiles::ReadFileSectors(uint32_t rel, uint32_t count, uint8_t* out) {
    int ok = 1;
    while (count > 0) {
        // Sectors past the last file read as zeros and make the call fail.
        if (rel >= totalSectors_) {
            std::memset(out, 0, size_t(count) * kSector);
            return 0;
        }
        // upper_bound finds the first file whose end lies past rel, which is the file holding it.
        // With ends {10, 15}, rel 9 gives file 0 and rel 10 gives file 1.
        const int k = int(std::upper_bound(cumulativeEnd_.begin(), cumulativeEnd_.begin() + presentCount_,
                                           rel) -
                          cumulativeEnd_.begin());
        const uint32_t inFile = rel - PresentStart(k);
        // The run stops at the end of this file; the next pass of the loop moves on to the
        // following one.
        const uint32_t run = std::min(count, cumulativeEnd_[k] - rel);
        const uint64_t offset = uint64_t(inFile) * kSector;
        const size_t want = size_t(run) * kSector;
        const uint64_t length = PresentBytes(k);
        // The last sector of a file whose length is not whole sectors holds fewer bytes, and the
        // rest of it is zero-filled below.
        const size_t expect = size_t(std::min<uint64_t>(want, length - offset));
        ssize_t got = -1;
        if (OpenPresent(k)) {
            got = ReadFully(cachedFd_, out, expect, offset);
            if (got < 0) error_ = folder_ + FileName(present_[k]) + ": " + ErrnoText(errno);
            else if (size_t(got) < expect)
                error_ = folder_ + FileName(present_[k]) + ": file became shorter while the image was written";
        }
        // A failed or short read clears ok but the loop goes on, so every requested sector is
        // filled, with zeros where data was missing.
        if (got < ssize_t(expect)) ok = 0;
        const size_t filled = got > 0 ? size_t(got) : 0;
        std::memset(out + filled, 0, want - filled);
        out += want;
        rel += run;
        count -= run;
    }
    return ok;
}

// ---------------------------------------------------------------- UDF_Disc

namespace {

constexpr int32_t kFirstFe = LAYOUT::FIRST_FILE_FE;
constexpr size_t kHeadSectors = size_t(kFirstFe);  // sectors 0..295 are metadata
constexpr size_t kIsoVideoTsBytes = size_t(LAYOUT::ISO_VIDEO_TS_SECTORS) * kSector;
constexpr size_t kFidAreaBytes = size_t(LAYOUT::VIDEO_TS_FID_BLOCKS) * kSector;

const DiscTime kFixedRecording{2004, 2, 10, 8, 21, 47, kTemplateTimezone};
const DiscTime kFixedDirectories{2004, 2, 8, 13, 41, 22, kTemplateTimezone};

// The label as 8-bit characters: valid UTF-8 becomes Latin-1 (characters
// beyond it become '_'); anything else is taken byte for byte.
std::string LabelBytes(const std::string& label) {
    std::string out;
    for (size_t i = 0; i < label.size();) {
        const auto c = uint8_t(label[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // A byte that cannot start a UTF-8 sequence, or a sequence cut short by the end of the
        // text, makes the whole label count as 8-bit already, and it comes back unchanged.
        if (extra < 0 || i + size_t(extra) >= label.size() + (extra == 0 ? 1 : 0)) return label;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int e = 1; e <= extra; ++e) {
            const auto b = uint8_t(label[i + size_t(e)]);
            if ((b & 0xC0) != 0x80) return label;
            cp = cp << 6 | (b & 0x3F);
        }
        // "é" (C3 A9) decodes to 0xE9 and stays one byte; a three-byte character such as U+20AC
        // gives '_'.
        out += cp <= 0xFF ? char(cp) : '_';
        i += size_t(extra) + 1;
    }
    return out;
}

}  // namespace

// head holds sectors 0 to kFirstFe - 1 exactly as they are read. fidArea and isoVideoTs are the
// VIDEO_TS directories, built apart and then copied into head. work is scratch space for the File
// Entry that ReadSector makes at each request.
struct UDF_Disc::Impl {
    DiscTime buildTime{};
    int fileCount = 0;  // n: files placed in VIDEO_TS
    std::vector<uint8_t> head = std::vector<uint8_t>(kHeadSectors * kSector);
    std::vector<uint8_t> fidArea = std::vector<uint8_t>(kFidAreaBytes);
    std::vector<uint8_t> isoVideoTs = std::vector<uint8_t>(kIsoVideoTsBytes);
    size_t isoPos = 0;
    uint8_t fileEntry[kSector]{};  // template of a regular file's File Entry
    uint8_t anchor[kSector]{};
    uint8_t work[kSector]{};

    uint8_t* Sector(int32_t s) { return head.data() + size_t(s) * kSector; }
    // Maps a UDF logical block, counted from the partition start, onto its sector in head.
    uint8_t* Block(uint32_t b) { return Sector(LAYOUT::PARTITION_START + int32_t(b)); }
};

namespace {

// SOURCE_DATE_EPOCH, the reproducible-builds convention, when it is set to a
// plain count of seconds.
std::optional<std::time_t> FixedBuildClock() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number, so "123abc" or a negative value leaves the clock unfixed.
    if (*end != '\0' || value < 0) return std::nullopt;
    return static_cast<std::time_t>(value);
}

std::time_t BuildClock() { return FixedBuildClock().value_or(std::time(nullptr)); }

}  // namespace

UDF_Disc::UDF_Disc() : impl_(std::make_unique<Impl>()) {
    // Read once: every build of this object carries the same time, as a
    // disc image written twice from one window should.
    impl_->buildTime = LocalDiscTime(BuildClock());

    uint8_t* fe = impl_->fileEntry;
    // The File Entry fields shared by every file; ReadSector copies this template and adds the
    // per-file part.
    PutFileEntryFixed(fe, FE::FILE_TYPE_REGULAR, FE::PERMISSIONS_FILE, 1);
    PutImplementationId(fe + FE::IMPLEMENTATION_IDENTIFIER, kImplementationId);

    // The anchor is built once. Each build copies it into head at LAYOUT::ANCHOR, and ReadSector
    // copies it, with its tag location changed, into the anchor sectors of the tail.
    uint8_t* a = impl_->anchor;
    PutLE32(a, AVDP::MAIN_VDS_EXTENT + EXTENT_AD::EXTENT_LENGTH, LAYOUT::VDS_EXTENT_LENGTH);
    PutLE32(a, AVDP::MAIN_VDS_EXTENT + EXTENT_AD::EXTENT_LOCATION, LAYOUT::MAIN_VDS);
    PutLE32(a, AVDP::RESERVE_VDS_EXTENT + EXTENT_AD::EXTENT_LENGTH, LAYOUT::VDS_EXTENT_LENGTH);
    PutLE32(a, AVDP::RESERVE_VDS_EXTENT + EXTENT_AD::EXTENT_LOCATION, LAYOUT::RESERVE_VDS);
    PutTag(a, TAG_ANCHOR_VDP, LAYOUT::ANCHOR, AVDP::CRC_LENGTH);
}

UDF_Disc::~UDF_Disc() = default;

uint32_t UDF_Disc::SectorCount() const {
    // Before a successful build dataEnd_ is 0, so the disc has no sectors.
    return dataEnd_ > 0 ? uint32_t(dataEnd_ + LAYOUT::TAIL_SECTORS) : 0;
}

// First checks a path ending in VIDEO_TS (in any case) that holds VIDEO_TS.IFO, then a VIDEO_TS
// child, then the folder itself; the IFO must be a readable regular file. For "/media/dvd/" it
// tries /media/dvd/VIDEO_TS/VIDEO_TS.IFO and then /media/dvd/VIDEO_TS.IFO.
int FindVideoTsFolder(const std::string& path, std::string& videoTs) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto readable = [](const std::string& file) { return ::access(file.c_str(), R_OK) == 0; };
    auto isFile = [](const std::string& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    auto holdsIfo = [&](const std::string& dir) {
        const std::string ifo = dir + "/VIDEO_TS.IFO";
        return isFile(ifo) && readable(ifo);
    };
    std::string tail = p.size() >= 8 ? p.substr(p.size() - 8) : std::string();
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // A path ending in VIDEO_TS is taken only if it holds the IFO itself. p.size() > 8 keeps a
    // bare relative VIDEO_TS out of this case.
    if (p.size() > 8 && tail == "VIDEO_TS") {
        if (!holdsIfo(p)) return 0;
        videoTs = p;
        return 1;
    }
    if (holdsIfo(p + "/VIDEO_TS")) {
        videoTs = p + "/VIDEO_TS";
        return 1;
    }
    if (holdsIfo(p)) {
        videoTs = p;
        return 1;
    }
    return 0;
}

int UDF_Disc::BuildFromFolder(const std::string& folder, const std::string& label) {
    Impl& m = *impl_;
    // dataEnd_ is cleared first, so any failure below leaves SectorCount() at 0.
    dataEnd_ = 0;
    error_.clear();
    std::string videoTs;
    if (!FindVideoTsFolder(folder, videoTs)) {
        error_ = folder + ": no VIDEO_TS.IFO";
        return 0;
    }
    if (!files_.Scan(videoTs)) {
        error_ = files_.LastError();
        return 0;
    }
    const int count = files_.PresentCount();
    const DiscTime& now = m.buildTime;
    const std::string name = LabelBytes(label);

    // All buffers are cleared, because several writers set only their own fields and a second
    // build must not see the bytes of the first.
    std::fill(m.head.begin(), m.head.end(), 0);
    std::fill(m.fidArea.begin(), m.fidArea.end(), 0);
    std::fill(m.isoVideoTs.begin(), m.isoVideoTs.end(), 0);
    m.fileCount = 0;
    m.isoPos = 0;

    // E first: the partition and integrity descriptors carry it.
    dataEnd_ = kFirstFe + count + int32_t(files_.TotalSectors());
    // With kFirstFe 296, 5 files and 1000 data sectors, E = 296 + 5 + 1000 = 1301: File Entries
    // are at 296 to 300 and the data starts at 301.
    const uint32_t E = uint32_t(dataEnd_);
    // The absolute sector where present file k's data starts, as the ISO 9660 records need it.
    auto fileData = [&](int k) { return uint32_t(kFirstFe + count) + files_.PresentStart(k); };

    // ---- UDF file identifiers of VIDEO_TS, then its File Entry.
    PutParentFid(m.fidArea.data(), LAYOUT::VIDEO_TS_FID_BLOCK);
    for (int k = 0; k < count; ++k) {
        const size_t off = FID::PARENT_SIZE + FID::FILE_SIZE * size_t(k);
        // Each FID gives the block it starts in as its tag location and points at file k's File
        // Entry block, with that entry's sector as its unique ID.
        PutFid(m.fidArea.data() + off, FID::FILE_SIZE, LAYOUT::VIDEO_TS_FID_BLOCK + uint32_t(off / kSector), 0,
               CUDF_DVDFiles::FileName(files_.PresentSlot(k)), LAYOUT::FIRST_FILE_FE_BLOCK + uint32_t(k),
               uint32_t(LAYOUT::FIRST_FILE_FE + k));
        m.fileCount = k + 1;
    }
    std::memcpy(m.Block(LAYOUT::VIDEO_TS_FID_BLOCK), m.fidArea.data(), kFidAreaBytes);

    // ---- Directory File Entries.
    struct DirEntry {
        uint32_t block, dataBlock, length, uniqueId;
        uint16_t links;
        const DiscTime* time;
    };
    // Unique IDs 261 and 263 appear again in the root's FIDs for AUDIO_TS and VIDEO_TS. Only
    // VIDEO_TS carries the build time; the other two carry a fixed time.
    const DirEntry dirs[] = {
        {LAYOUT::ROOT_FE_BLOCK, LAYOUT::ROOT_FID_BLOCK, uint32_t(FID::PARENT_SIZE + 2 * FID::DIRECTORY_SIZE), 0, 3,
         &kFixedDirectories},
        {LAYOUT::AUDIO_TS_FE_BLOCK, LAYOUT::AUDIO_TS_FID_BLOCK, uint32_t(FID::PARENT_SIZE), 261, 1,
         &kFixedDirectories},
        {LAYOUT::VIDEO_TS_FE_BLOCK, LAYOUT::VIDEO_TS_FID_BLOCK,
         uint32_t(FID::PARENT_SIZE + FID::FILE_SIZE * size_t(m.fileCount)), 263, 1, &now},
    };
    for (const DirEntry& d : dirs) {
        uint8_t* fe = m.Block(d.block);
        PutFileEntryFixed(fe, FE::FILE_TYPE_DIRECTORY, FE::PERMISSIONS_DIRECTORY, d.links);
        PutImplementationId(fe + FE::IMPLEMENTATION_IDENTIFIER, kImplementationId);
        const uint32_t extents[1][2] = {{d.length, d.dataBlock}};
        // A directory's data is its FIDs: the recorded length is their byte count, rounded up to
        // whole blocks for the block count.
        PutFileEntryExtents(fe, d.block, *d.time, d.length, (d.length + kSector - 1) / kSector, d.uniqueId,
                            extents, 1);
    }

    // ---- Root and AUDIO_TS identifiers.
    uint8_t* rootFids = m.Block(LAYOUT::ROOT_FID_BLOCK);
    PutParentFid(rootFids, LAYOUT::ROOT_FID_BLOCK);
    PutFid(rootFids + FID::PARENT_SIZE, FID::DIRECTORY_SIZE, LAYOUT::ROOT_FID_BLOCK, FID::CHARACTERISTIC_DIRECTORY,
           "AUDIO_TS", LAYOUT::AUDIO_TS_FE_BLOCK, 261);
    PutFid(rootFids + FID::PARENT_SIZE + FID::DIRECTORY_SIZE, FID::DIRECTORY_SIZE, LAYOUT::ROOT_FID_BLOCK,
           FID::CHARACTERISTIC_DIRECTORY, "VIDEO_TS", LAYOUT::VIDEO_TS_FE_BLOCK, 263);
    PutParentFid(m.Block(LAYOUT::AUDIO_TS_FID_BLOCK), LAYOUT::AUDIO_TS_FID_BLOCK);

    // ---- File Set Descriptor and its terminator.
    {
        uint8_t* d = m.Block(LAYOUT::FSD_BLOCK);
        PutTimestamp(d + FSD::RECORDING_DATE_AND_TIME, kFixedRecording);
        PutLE16(d, FSD::INTERCHANGE_LEVEL, 3);
        PutLE16(d, FSD::MAXIMUM_INTERCHANGE_LEVEL, 3);
        PutLE32(d, FSD::CHARACTER_SET_LIST, 1);
        PutLE32(d, FSD::MAXIMUM_CHARACTER_SET_LIST, 1);
        PutOstaCharspec(d + FSD::LOGICAL_VOLUME_IDENTIFIER_CHARACTER_SET);
        PutDString(d + FSD::LOGICAL_VOLUME_IDENTIFIER, FSD::LOGICAL_VOLUME_IDENTIFIER_SIZE, name, kShortLabelLength);
        PutOstaCharspec(d + FSD::FILE_SET_CHARACTER_SET);
        PutDString(d + FSD::FILE_SET_IDENTIFIER, FSD::FILE_SET_IDENTIFIER_SIZE, name, kShortLabelLength);
        PutLE32(d, FSD::ROOT_DIRECTORY_ICB + LONG_AD::EXTENT_LENGTH, uint32_t(kSector));
        PutLE32(d, FSD::ROOT_DIRECTORY_ICB + LONG_AD::LOGICAL_BLOCK_NUMBER, LAYOUT::ROOT_FE_BLOCK);
        PutDomainId(d + FSD::DOMAIN_IDENTIFIER);
        PutTag(d, TAG_FILE_SET_D, LAYOUT::FSD_BLOCK, FSD::CRC_LENGTH);
        PutTag(m.Block(LAYOUT::FSD_TERMINATOR_BLOCK), TAG_TERMINATING_D, LAYOUT::FSD_TERMINATOR_BLOCK, TD::CRC_LENGTH);
    }

    // ---- Volume descriptor sequences, main and reserve.
    // A fixed build time (SOURCE_DATE_EPOCH) also fixes the volume set
    // identifier, so that the same folder gives the same image twice.
    std::mt19937 rng{FixedBuildClock() ? uint32_t(*FixedBuildClock()) : std::random_device{}()};
    const int volumeSetNumber = std::uniform_int_distribution<int>(0, 999999)(rng);
    char volumeSet[17];
    // Six decimal digits from the generator, then a fixed ten-character tail, 16 characters in
    // all, which fits the 17-byte buffer.
    std::snprintf(volumeSet, sizeof volumeSet, "%06d%s", volumeSetNumber, "1B000000A0");
    // The main and reserve sequences differ only in the locations in their tags. Each has six
    // sectors: primary, implementation use, partition, logical volume and unallocated space
    // descriptors, numbered 0 to 4, then a terminating descriptor.
    for (int32_t base : {LAYOUT::MAIN_VDS, LAYOUT::RESERVE_VDS}) {
        uint8_t* d = m.Sector(base);  // Primary Volume Descriptor
        PutLE32(d, PVD::VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 0);
        PutLE32(d, PVD::PRIMARY_VOLUME_DESCRIPTOR_NUMBER, 0);
        PutDString(d + PVD::VOLUME_IDENTIFIER, PVD::VOLUME_IDENTIFIER_SIZE, name, kShortLabelLength);
        PutLE16(d, PVD::VOLUME_SEQUENCE_NUMBER, 1);
        PutLE16(d, PVD::MAXIMUM_VOLUME_SEQUENCE_NUMBER, 1);
        PutLE16(d, PVD::INTERCHANGE_LEVEL, 2);
        PutLE16(d, PVD::MAXIMUM_INTERCHANGE_LEVEL, 2);
        PutLE32(d, PVD::CHARACTER_SET_LIST, 1);
        PutLE32(d, PVD::MAXIMUM_CHARACTER_SET_LIST, 1);
        PutDString(d + PVD::VOLUME_SET_IDENTIFIER, PVD::VOLUME_SET_IDENTIFIER_SIZE, volumeSet, 128);
        PutOstaCharspec(d + PVD::DESCRIPTOR_CHARACTER_SET);
        PutOstaCharspec(d + PVD::EXPLANATORY_CHARACTER_SET);
        PutTimestamp(d + PVD::RECORDING_DATE_AND_TIME, kFixedRecording);
        PutImplementationId(d + PVD::IMPLEMENTATION_IDENTIFIER, kImplementationId);
        PutTag(d, TAG_PRIMARY_VD, uint32_t(base), PVD::CRC_LENGTH);

        d = m.Sector(base + 1);  // Implementation Use Volume Descriptor
        PutLE32(d, IUVD::VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 1);
        PutUdfRegid(d + IUVD::IMPLEMENTATION_IDENTIFIER, "*UDF LV Info", false);
        PutOstaCharspec(d + IUVD::LVI_CHARSET);
        PutDString(d + IUVD::LOGICAL_VOLUME_IDENTIFIER, IUVD::LOGICAL_VOLUME_IDENTIFIER_SIZE, name, kShortLabelLength);
        PutImplementationId(d + IUVD::IMPLEMENTATION_ID, kImplementationId);
        PutTag(d, TAG_IMPLEMENTATION_USE_VD, uint32_t(base + 1), IUVD::CRC_LENGTH);

        d = m.Sector(base + 2);  // Partition Descriptor
        PutLE32(d, PD::VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 2);
        PutLE16(d, PD::PARTITION_FLAGS, 1);
        PutLE16(d, PD::PARTITION_NUMBER, 0);
        PutRegid(d + PD::PARTITION_CONTENTS, 2, "+NSR02", nullptr, 0);
        PutLE32(d, PD::ACCESS_TYPE, 1);
        PutLE32(d, PD::PARTITION_STARTING_LOCATION, LAYOUT::PARTITION_START);
        // The partition length is E blocks, the same value the integrity descriptor's size table
        // holds.
        PutLE32(d, PD::PARTITION_LENGTH, E);
        PutImplementationId(d + PD::IMPLEMENTATION_IDENTIFIER, kImplementationId);
        PutTag(d, TAG_PARTITION_D, uint32_t(base + 2), PD::CRC_LENGTH);

        d = m.Sector(base + 3);  // Logical Volume Descriptor
        PutLE32(d, LVD::VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 3);
        PutOstaCharspec(d + LVD::DESCRIPTOR_CHARACTER_SET);
        PutDString(d + LVD::LOGICAL_VOLUME_IDENTIFIER, LVD::LOGICAL_VOLUME_IDENTIFIER_SIZE, name, kLongLabelLength);
        PutLE32(d, LVD::LOGICAL_BLOCK_SIZE, uint32_t(kSector));
        PutDomainId(d + LVD::DOMAIN_IDENTIFIER);
        PutLE32(d, LVD::LOGICAL_VOLUME_CONTENTS_USE + LONG_AD::EXTENT_LENGTH, 4096);
        // The contents-use field points the reader at the File Set Descriptor.
        PutLE32(d, LVD::LOGICAL_VOLUME_CONTENTS_USE + LONG_AD::LOGICAL_BLOCK_NUMBER, LAYOUT::FSD_BLOCK);
        PutLE32(d, LVD::MAP_TABLE_LENGTH, LVD::PM_SIZE);
        PutLE32(d, LVD::NUMBER_OF_PARTITION_MAPS, 1);
        PutImplementationId(d + LVD::IMPLEMENTATION_IDENTIFIER, kImplementationId);
        PutLE32(d, LVD::INTEGRITY_SEQUENCE_EXTENT + EXTENT_AD::EXTENT_LENGTH, LAYOUT::INTEGRITY_EXTENT_LENGTH);
        PutLE32(d, LVD::INTEGRITY_SEQUENCE_EXTENT + EXTENT_AD::EXTENT_LOCATION, LAYOUT::LVID);
        d[LVD::PARTITION_MAPS + LVD::PM_TYPE] = 1;
        d[LVD::PARTITION_MAPS + LVD::PM_LENGTH] = uint8_t(LVD::PM_SIZE);
        PutLE16(d, LVD::PARTITION_MAPS + LVD::PM_VOLUME_SEQUENCE_NUMBER, 1);
        PutLE16(d, LVD::PARTITION_MAPS + LVD::PM_PARTITION_NUMBER, 0);
        PutTag(d, TAG_LOGICAL_VD, uint32_t(base + 3), LVD::CRC_LENGTH);

        d = m.Sector(base + 4);  // Unallocated Space Descriptor
        PutLE32(d, USD::VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 4);
        PutTag(d, TAG_UNALLOCATED_SPACE_D, uint32_t(base + 4), USD::CRC_LENGTH);

        PutTag(m.Sector(base + 5), TAG_TERMINATING_D, uint32_t(base + 5), TD::CRC_LENGTH);
    }

    // ---- Logical Volume Integrity Descriptor and its terminator.
    {
        uint8_t* d = m.Sector(LAYOUT::LVID);
        PutTimestamp(d + LVID::RECORDING_DATE_AND_TIME, now);
        PutLE32(d, LVID::INTEGRITY_TYPE, 1);  // close
        PutLE64(d, LVID::UNIQUE_ID, 270);
        PutLE32(d, LVID::NUMBER_OF_PARTITIONS, 1);
        PutLE32(d, LVID::LENGTH_OF_IMPLEMENTATION_USE, uint32_t(LVID::IU_SIZE));
        PutLE32(d, LVID::FREE_SPACE_TABLE, 0);
        PutLE32(d, LVID::SIZE_TABLE, E);
        uint8_t* iu = d + LVID::IMPLEMENTATION_USE;
        PutImplementationId(iu + LVID::IU_IMPLEMENTATION_ID, kImplementationId);
        PutLE32(iu, LVID::IU_NUMBER_OF_FILES, uint32_t(count));
        PutLE32(iu, LVID::IU_NUMBER_OF_DIRECTORIES, 3);
        PutLE16(iu, LVID::IU_MIN_UDF_READ_REVISION, kUdfRevision);
        PutLE16(iu, LVID::IU_MIN_UDF_WRITE_REVISION, kUdfRevision);
        PutLE16(iu, LVID::IU_MAX_UDF_WRITE_REVISION, kUdfRevision);
        PutTag(d, TAG_LOGICAL_VOLUME_INTEGRITY_D, LAYOUT::LVID, LVID::CRC_LENGTH);
        PutTag(m.Sector(LAYOUT::LVID_TERMINATOR), TAG_TERMINATING_D, LAYOUT::LVID_TERMINATOR, TD::CRC_LENGTH);
    }

    // ---- Anchor and the volume recognition sequence.
    std::memcpy(m.Sector(LAYOUT::ANCHOR), m.anchor, kSector);
    // The recognition sequence names NSR02, matching the +NSR02 partition contents.
    PutStructureDescriptor(m.Sector(LAYOUT::BEA01), 0, "BEA01");
    PutStructureDescriptor(m.Sector(LAYOUT::NSR02), 0, "NSR02");
    PutStructureDescriptor(m.Sector(LAYOUT::TEA01), 0, "TEA01");

    // ---- ISO 9660 side.
    PutIsoPrimaryVolumeDescriptor(m.Sector(LAYOUT::ISO_PVD), E + LAYOUT::TAIL_SECTORS, now);
    PutStructureDescriptor(m.Sector(LAYOUT::ISO_TERMINATOR), iso9660::VD_TYPE_TERMINATOR, "CD001");
    PutIsoPathTable(m.Sector(LAYOUT::ISO_PATH_TABLE_L), false);
    PutIsoPathTable(m.Sector(LAYOUT::ISO_PATH_TABLE_M), true);
    {
        uint8_t* r = m.Sector(LAYOUT::ISO_ROOT);
        size_t pos = 0;
        // Each ISO directory opens with its self record (identifier 0) and its parent record
        // (identifier 1); the root is its own parent.
        pos += PutIsoRecord(r + pos, std::string(1, '\0'), LAYOUT::ISO_ROOT, kSector, true, now);
        pos += PutIsoRecord(r + pos, std::string(1, '\1'), LAYOUT::ISO_ROOT, kSector, true, now);
        pos += PutIsoRecord(r + pos, "AUDIO_TS", LAYOUT::ISO_AUDIO_TS, kSector, true, now);
        PutIsoRecord(r + pos, "VIDEO_TS", LAYOUT::ISO_VIDEO_TS, kIsoVideoTsBytes, true, now);
        uint8_t* a = m.Sector(LAYOUT::ISO_AUDIO_TS);
        pos = PutIsoRecord(a, std::string(1, '\0'), LAYOUT::ISO_AUDIO_TS, kSector, true, now);
        PutIsoRecord(a + pos, std::string(1, '\1'), LAYOUT::ISO_ROOT, kSector, true, now);
    }
    uint8_t* v = m.isoVideoTs.data();
    m.isoPos = PutIsoRecord(v, std::string(1, '\0'), LAYOUT::ISO_VIDEO_TS, kIsoVideoTsBytes, true, now);
    m.isoPos += PutIsoRecord(v + m.isoPos, std::string(1, '\1'), LAYOUT::ISO_ROOT, kSector, true, now);
    for (int k = 0; k < count; ++k) {
        uint8_t record[256]{};
        // ISO names carry the version suffix ;1.
        const size_t len = PutIsoRecord(record, CUDF_DVDFiles::FileName(files_.PresentSlot(k)) + ";1", fileData(k),
                                        files_.PresentBytes(k), false, now);
        // A record never crosses a sector boundary.
        if (m.isoPos / kSector != (m.isoPos + len - 1) / kSector) m.isoPos = (m.isoPos / kSector + 1) * kSector;
        // With isoPos 2030 and a 48-byte record, bytes 2030 to 2077 would span two sectors, so the
        // check above starts the record at 2048 instead.
        std::memcpy(v + m.isoPos, record, len);
        m.isoPos += len;
    }
    // The VIDEO_TS directory is copied into head only now, after every record is placed.
    std::memcpy(m.Sector(LAYOUT::ISO_VIDEO_TS), v, kIsoVideoTsBytes);
    return 1;
}

int UDF_Disc::ReadSector(uint8_t* out, int32_t sector) {
    Impl& m = *impl_;
    const int32_t E = dataEnd_;
    // A request outside 0 to E + TAIL_SECTORS - 1, or one made before a build, returns 0 and
    // leaves out untouched.
    if (E <= 0 || sector < 0 || sector >= E + LAYOUT::TAIL_SECTORS) return 0;
    const int32_t count = files_.PresentCount();
    if (sector < kFirstFe) {
        std::memcpy(out, m.Sector(sector), kSector);
    } else if (sector < kFirstFe + count) {
        // File Entry of present file k, made at each request.
        const int k = sector - kFirstFe;
        // The File Entry is made from the template in the shared work buffer at each request, so
        // nothing per file is kept in memory.
        uint8_t* fe = m.work;
        std::memcpy(fe, m.fileEntry, kSector);
        const uint64_t bytes = files_.PresentBytes(k);
        uint32_t extents[4][2];
        int n = 0;
        uint32_t block = LAYOUT::FIRST_FILE_FE_BLOCK + uint32_t(count) + files_.PresentStart(k);
        // Each extent holds at most SHORT_AD::MAX_LENGTH bytes and at most four are written; each
        // starts where the whole sectors of the previous one end.
        for (uint64_t left = bytes; left > 0 && n < 4; ++n) {
            const uint32_t len = uint32_t(std::min<uint64_t>(left, SHORT_AD::MAX_LENGTH));
            extents[n][0] = len;
            extents[n][1] = block;
            block += len / kSector;
            left -= len;
        }
        const uint32_t feBlock = LAYOUT::FIRST_FILE_FE_BLOCK + uint32_t(k);
        // The unique ID is twice the File Entry's block number.
        PutFileEntryExtents(fe, feBlock, m.buildTime, bytes, files_.PresentSectors(k), 2ull * feBlock, extents, n);
        std::memcpy(out, fe, kSector);
    } else if (sector < E) {
        // A file that vanished or shrank reads as zeros; the cause is kept.
        if (!files_.ReadFileSector(uint32_t(sector - kFirstFe - count), out)) error_ = files_.LastError();
    } else if (sector < E + LAYOUT::TAIL_ZERO_SECTORS) {
        std::memset(out, 0, kSector);
        // Tail zero sectors come back zero-filled with 0 as the result; ReadSectors fills them
        // itself and never sees this.
        return 0;
    } else {
        std::memcpy(out, m.anchor, kSector);
        // The last sectors of the tail are anchor copies whose tag location is the sector they are
        // read from, so each tag checks where it lies.
        SetTagLocation(out, uint32_t(sector));
    }
    return int(kSector);
}

// Splits the request into runs. File data goes to CUDF_DVDFiles in one call, even across files;
// tail zeros are one fill; every other sector goes through ReadSector one at a time.
int UDF_Disc::ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) {
    const uint64_t end = uint64_t(lba) + count;
    if (dataEnd_ <= 0 || end > SectorCount()) return 0;
    const uint32_t E = uint32_t(dataEnd_);
    const uint32_t dataStart = uint32_t(kFirstFe + files_.PresentCount());
    int ok = 1;
    while (count > 0) {
        uint32_t run = 1;
        if (lba >= dataStart && lba < E) {
            run = std::min(count, E - lba);
            // A failed file read marks the whole call failed, but the remaining runs are still
            // filled.
            if (!files_.ReadFileSectors(lba - dataStart, run, out)) {
                error_ = files_.LastError();
                ok = 0;
            }
        } else if (lba >= E && lba < E + LAYOUT::TAIL_ZERO_SECTORS) {
            run = std::min(count, E + LAYOUT::TAIL_ZERO_SECTORS - lba);
            std::memset(out, 0, size_t(run) * kSector);
        } else {
            // ReadSector's result is ignored: every sector that reaches it here is metadata, a
            // File Entry or an anchor copy, which it always fills.
            ReadSector(out, int32_t(lba));
        }
        out += size_t(run) * kSector;
        lba += run;
        count -= run;
    }
    return ok;
}

}  // namespace lumivale
