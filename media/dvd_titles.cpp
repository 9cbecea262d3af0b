#include "media/dvd_titles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/byte_io.h"

namespace lumivale {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSector = 2048;

// The file `name` in `folder`, in upper or lower case as the disc has it.
std::string FindName(const fs::path& folder, const std::string& upper) {
    std::error_code ec;
    if (fs::is_regular_file(folder / upper, ec)) return (folder / upper).string();
    std::string lower = upper;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (fs::is_regular_file(folder / lower, ec)) return (folder / lower).string();
    return {};
}

// The VIDEO_TS.IFO a path names, or empty.
std::string VideoManagerOf(const std::string& path) {
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec)) {
        for (const char* inner : {"VIDEO_TS", "video_ts"})
            if (fs::is_directory(p / inner, ec)) {
                const std::string ifo = FindName(p / inner, "VIDEO_TS.IFO");
                if (!ifo.empty()) return ifo;
            }
        return FindName(p, "VIDEO_TS.IFO");
    }
    std::string name = p.filename().string();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name == "VIDEO_TS.IFO" && fs::is_regular_file(p, ec) ? path : std::string();
}

}  // namespace

bool ListDvdTitles(const std::string& path, std::vector<CDvdTitle>& titles, std::string& error) {
    titles.clear();
    error.clear();
    const std::string vmg = VideoManagerOf(path);
    if (vmg.empty()) return false;
    std::ifstream in(vmg, std::ios::binary);
    std::vector<uint8_t> mat(kSector);
    if (!in.read(reinterpret_cast<char*>(mat.data()), std::streamsize(kSector)) ||
        std::string(reinterpret_cast<const char*>(mat.data()), 12) != "DVDVIDEO-VMG") {
        error = vmg + ": not a DVD-Video table of contents";
        return true;
    }
    // TT_SRPT: its sector in the VMGI_MAT, then the title count and 12-byte
    // entries (title set number at offset 6).
    const uint32_t sector = GetBE32(mat.data(), 0xC4);
    std::vector<uint8_t> table(kSector);
    in.seekg(std::streamoff(sector) * std::streamoff(kSector));
    if (sector == 0 || sector > 1024 || !in.read(reinterpret_cast<char*>(table.data()), std::streamsize(kSector))) {
        error = vmg + ": its title table cannot be read";
        return true;
    }
    const int count = std::min<int>(int(GetBE16(table.data(), 0)), int((kSector - 8) / 12));
    const fs::path folder = fs::path(vmg).parent_path();
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = table.data() + 8 + 12 * size_t(i);
        char name[16];
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", e[6]);
        const std::string ifo = e[6] >= 1 && e[6] <= 99 ? FindName(folder, name) : std::string();
        if (ifo.empty()) continue;  // a title whose title set is missing
        titles.push_back({i + 1, e[6], ifo});
    }
    if (titles.empty()) error = vmg + ": the DVD lists no title that is present";
    return true;
}

}  // namespace lumivale
