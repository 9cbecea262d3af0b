/*
 * Learns a video file's picture traits from its own bytes. Probe resets the public fields and
 * turns DVD navigation names into a title set's first VOB part, using ReplaceDvdTail and
 * PickLargestTitleSet. It then reads the file's head and passes it to ScanMpeg (MPEG-like
 * extensions) or HasDvStreamHeader (AVI). For a VOB named like a title set's part, the rate in the
 * matching VTS_nn_0.IFO replaces the stream's. The name helpers try the name as given first, then
 * with a lower-cased tail or file name.
 */
#include "media/video_source_tester.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace lumivale {

namespace {

// 1 MiB of an MPEG file is scanned for start codes, and 64 KiB of an AVI for its stream headers.
constexpr size_t kMpegProbeBytes = 1048576;
constexpr size_t kAviProbeBytes = 65536;
// 30000/1001, about 29.97, which is MPEG-2 frame_rate_code 4.
constexpr double kNtscRate = 30000.0 / 1001.0;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compares n bytes with text, ignoring ASCII case; n bytes must be readable at p.
bool EqualNoCase(const uint8_t* p, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(p[i]) != std::tolower(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

// The extension keeps its dot and is lowered, but only when the last dot comes after the last
// slash: "/d/VTS_01_1.VOB" gives ".vob", while "/a.b/c" gives an empty string.
std::string FileExtensionLower(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(path.substr(dot));
}

std::string FileNamePart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only regular files count; directories and missing paths both give -1, so a non-negative result
// means the file exists.
int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool IsDvdFileName(const std::string& path) {
    std::string name = FileNamePart(path);
    if (name.size() < 12) return false;
    std::string last12 = Lower(name.substr(name.size() - 12));
    return last12.compare(0, 4, "vts_") == 0 || last12.compare(0, 8, "video_ts") == 0;
}

// Example: "/d/VTS_01_0.IFO" with "1.VOB" gives "/d/VTS_01_1.VOB". If only "/d/VTS_01_1.vob"
// exists, that is returned; if neither exists, the upper-case form is.
std::string ReplaceDvdTail(const std::string& path, const std::string& tail) {
    if (path.size() < 5) return path;
    std::string base = path.substr(0, path.size() - 5);
    std::string upper = base + tail;
    if (FileSize(upper) >= 0) return upper;
    std::string lower = base + Lower(tail);
    if (FileSize(lower) >= 0) return lower;
    return upper;
}

// The buffer shrinks to what fread delivered, so an empty or short file still returns true and
// callers must handle fewer bytes.
bool ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.resize(maxBytes);
    size_t got = std::fread(out.data(), 1, maxBytes, f);
    std::fclose(f);
    out.resize(got);
    return true;
}

// Each sequence header (B3) with rate code 3 or 4 sets the rate, so the last such header wins.
// Only the first sequence extension (B5, id 1) sets progressive_sequence, and only the first
// picture coding extension (id 8) sets field order and interlacing.
void CVideoSourceTester::ScanMpeg(const uint8_t* data, size_t size) {
    bool haveSequenceExtension = false;
    bool havePictureExtension = false;
    // Stopping 9 bytes before the end keeps the reads up to i+7 inside the block.
    for (size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        if (data[i + 3] == 0xB3) {
            // The rate code is the low nibble of the byte after the picture size; any other code
            // leaves the rate unchanged.
            int code = data[i + 7] & 0x0F;
            if (code == 4) frameRate = kNtscRate;
            else if (code == 3) frameRate = 25.0;
        } else if (data[i + 3] == 0xB5) {
            int id = data[i + 4] >> 4;
            if (id == 1 && !haveSequenceExtension) {
                haveSequenceExtension = true;
                progressiveSequence = (data[i + 5] >> 3) & 1;
            } else if (id == 8 && !havePictureExtension) {
                havePictureExtension = true;
                int structure = data[i + 6] & 3;
                // Structure 3 is a frame picture, whose top_field_first flag gives the field
                // order.
                if (structure == 3) {
                    topFieldFirst = (data[i + 7] >> 7) & 1;
                    interlaced = 1 - (data[i + 7] & 1);
                } else if (structure != 0) {
                    // Field pictures are interlaced by nature; the first coded
                    // field (1 top, 2 bottom) is the first displayed.
                    interlaced = 1;
                    topFieldFirst = structure == 1 ? 1 : 0;
                }
            }
        }
    }
}

// Only a file starting with "RIFF" is searched. A "vids" or "iavs" tag followed by a listed code,
// or by anything starting with "DVC", counts, ignoring case; stopping 8 bytes early keeps that
// code in range.
bool CVideoSourceTester::HasDvStreamHeader(const uint8_t* data, size_t size) {
    static const char* const kCodes[] = {"CDVC", "DVSL", "DVSD", "DVHD", "DVCS", "DSVD",
                                         "DV25", "DV50", "PDVC", "DCAP", "DRWX", "IPDV"};
    if (size < 4 || std::memcmp(data, "RIFF", 4) != 0) return false;
    for (size_t i = 0; i + 8 <= size; ++i) {
        if (!EqualNoCase(data + i, "vids", 4) && !EqualNoCase(data + i, "iavs", 4)) continue;
        const uint8_t* code = data + i + 4;
        for (const char* c : kCodes)
            if (EqualNoCase(code, c, 4)) return true;
        if (EqualNoCase(code, "DVC", 3)) return true;
    }
    return false;
}

// Only bits 4 and 5 of byte 512 are looked at: non-zero gives 25.0, zero gives the NTSC rate, and
// a file of 512 bytes or fewer gives 0.0.
double TitleSetFrameRate(const std::string& ifoPath) {
    std::vector<uint8_t> head;
    if (!ReadFileHead(ifoPath, 2048, head) || head.size() <= 512) return 0.0;
    return ((head[512] >> 4) & 3) != 0 ? 25.0 : kNtscRate;
}

// Each call starts from the defaults, so nothing found in an earlier file carries over.
void CVideoSourceTester::Probe(const std::string& sourcePath) {
    interlaced = 0;
    topFieldFirst = 1;
    progressiveSequence = 0;
    frameRate = 0.0;
    path = sourcePath;

    std::string ext = FileExtensionLower(path);
    bool dvdFile = ext == ".ifo" || ext == ".vob" || ext == ".bup";
    bool dvdName = false;
    if (dvdFile) {
        std::string name = FileNamePart(path);
        if (name.size() >= 12) {
            std::string last12 = Lower(name.substr(name.size() - 12));
            if (last12.compare(0, 4, "vts_") == 0) {
                dvdName = true;
                // An IFO or BUP names its title set; the title itself starts
                // in part 1 (part 0 holds the title set's menus).
                if (ext != ".vob") path = ReplaceDvdTail(path, "1.VOB");
            } else if (last12.compare(0, 8, "video_ts") == 0) {
                dvdName = true;
                std::string folder = path.substr(0, path.size() - name.size());
                // Example: "/d/VIDEO_TS.IFO" gives folder "/d/" and becomes "/d/VTS_02_1.VOB" when
                // title set 2 is largest. An empty result has no extension, so nothing is read.
                path = PickLargestTitleSet(folder);
            }
        }
        // An IFO or BUP with any other name is not probed; a VOB is still scanned as MPEG.
        if (!dvdName && ext != ".vob") return;
    }

    // Computed again because the DVD branch may have turned an .ifo or .bup path into a .vob one.
    ext = FileExtensionLower(path);
    if (ext == ".mpg" || ext == ".mpeg" || ext == ".m2v" || ext == ".vob") {
        std::vector<uint8_t> block;
        if (!ReadFileHead(path, kMpegProbeBytes, block)) return;
        ScanMpeg(block.data(), block.size());
        if (ext == ".vob" && dvdName) {
            // For VTS_01_1.VOB this reads VTS_01_0.IFO; its rate wins only when the IFO could be
            // read.
            double rate = TitleSetFrameRate(ReplaceDvdTail(path, "0.IFO"));
            if (rate > 0.0) frameRate = rate;
        }
    } else if (ext == ".avi") {
        std::vector<uint8_t> block;
        if (!ReadFileHead(path, kAviProbeBytes, block)) return;
        if (HasDvStreamHeader(block.data(), block.size())) {
            // DV is interlaced with the bottom field first.
            topFieldFirst = 0;
            interlaced = 1;
        }
    }
}

// Title sets 1 to 99 count when their VTS_nn_0.IFO exists in either case, and their VOB parts 1 to
// 9 are summed. bestSum starts at -1, so a set with no VOB bytes can still be picked; the strict
// comparison keeps the lower number on ties.
std::string PickLargestTitleSet(const std::string& folderIn) {
    std::string folder = folderIn;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    int best = 0;
    int64_t bestSum = -1;
    char name[32];
    for (int n = 1; n <= 99; ++n) {
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", n);
        if (FileSize(folder + name) < 0 && FileSize(folder + Lower(name)) < 0) continue;
        int64_t sum = 0;
        for (int part = 1; part <= 9; ++part) {
            std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", n, part);
            int64_t size = FileSize(folder + name);
            if (size < 0) size = FileSize(folder + Lower(name));
            if (size > 0) sum += size;
        }
        if (sum > bestSum) {
            bestSum = sum;
            best = n;
        }
    }
    if (best == 0) return {};
    std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", best);
    std::string result = folder + name;
    // The upper-case name is kept unless only the lower-case file exists.
    if (FileSize(result) < 0 && FileSize(folder + Lower(name)) >= 0) result = folder + Lower(name);
    return result;
}

}  // namespace lumivale
