/*
 * Finds the titles of a DVD-Video folder. VideoManagerOf locates VIDEO_TS.IFO from a disc folder,
 * a VIDEO_TS folder or the IFO itself; ListDvdTitles parses it and keeps the titles whose
 * VTS_nn_0.IFO is present. The path helpers write a title inside its title set as the IFO path
 * plus "#N", and split such a path back.
 */
#include "media/dvd_titles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "dvdvideo/ifo_reader.h"
#include "media/video_source_tester.h"

namespace lumivale {

namespace fs = std::filesystem;

namespace {

// The file `name` in `folder`, in upper or lower case as the disc has it.
std::string FindName(const fs::path& folder, const std::string& upper) {
    // With an error_code, a missing or unreadable entry reads as absent instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(folder / upper, ec)) return (folder / upper).string();
    std::string lower = upper;
    // The name is tried as given, then all in lower case; mixed case is not found.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (fs::is_regular_file(folder / lower, ec)) return (folder / lower).string();
    return {};
}

// The VIDEO_TS.IFO a path names, or empty.
std::string VideoManagerOf(const std::string& path) {
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec)) {
        // The inner folder is tried in both cases, then the IFO directly in the given folder.
        for (const char* inner : {"VIDEO_TS", "video_ts"})
            if (fs::is_directory(p / inner, ec)) {
                const std::string ifo = FindName(p / inner, "VIDEO_TS.IFO");
                if (!ifo.empty()) return ifo;
            }
        return FindName(p, "VIDEO_TS.IFO");
    }
    std::string name = p.filename().string();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    // A file is accepted only when its name, in upper case, is VIDEO_TS.IFO.
    return name == "VIDEO_TS.IFO" && fs::is_regular_file(p, ec) ? path : std::string();
}

}  // namespace

std::string DvdTitleSourcePath(const std::string& ifoPath, int vtsTitle) {
    // Title 1 (or 0 or less) gives the IFO path itself; title 2 gives "VTS_01_0.IFO#2".
    return vtsTitle <= 1 ? ifoPath : ifoPath + "#" + std::to_string(vtsTitle);
}

std::string CDvdTitle::SourcePath() const { return DvdTitleSourcePath(ifoPath, vtsTitle); }

void SplitDvdTitleSource(const std::string& path, std::string& file, int& vtsTitle) {
    file = path;
    vtsTitle = 0;
    const size_t hash = path.rfind('#');
    // Only one or two digits after the last '#' count: "#123" leaves the path whole.
    if (hash == std::string::npos || hash + 1 == path.size() || path.size() - hash > 3) return;
    const std::string digits = path.substr(hash + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return;
    const std::string named = path.substr(0, hash);
    std::error_code ec;
    // An existing file whose own name ends in "#N" is taken as itself.
    if (!IsDvdFileName(named) || fs::exists(path, ec)) return;
    file = named;
    vtsTitle = std::stoi(digits);
}

bool ListDvdTitles(const std::string& path, std::vector<CDvdTitle>& titles, std::string& error) {
    titles.clear();
    error.clear();
    const std::string vmg = VideoManagerOf(path);
    if (vmg.empty()) return false;
    std::vector<uint8_t> bytes;
    std::string why;
    IfoVideoManager manager;
    if (!ReadIfoFile(vmg, bytes, why) || !ParseVideoManager(bytes, manager, why)) {
        error = vmg + ": not a DVD-Video table of contents (" + why + ")";
        // True with an error: a DVD folder was found but its table could not be read; false only
        // when no VIDEO_TS.IFO was found.
        return true;
    }
    const fs::path folder = fs::path(vmg).parent_path();
    for (size_t i = 0; i < manager.titles.size(); ++i) {
        const int titleSet = manager.titles[i].titleSet;
        char name[24];
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", titleSet);
        const std::string ifo = FindName(folder, name);
        if (ifo.empty()) continue;  // a title whose title set is missing
        // The number is the position in the disc's table, counted before missing title sets are
        // skipped, so the numbers can have gaps.
        titles.push_back({int(i) + 1, titleSet, std::max(1, manager.titles[i].vtsTitle), ifo});
    }
    if (titles.empty()) error = vmg + ": the DVD lists no title that is present";
    return true;
}

}  // namespace lumivale
