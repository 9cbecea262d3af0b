/*
 * Walks a folder and all folders under it, collecting the regular files whose lower-cased
 * extension is in the given list, and returns their paths sorted; the photo search is that walk
 * with a fixed list of picture extensions.
 */
#include "authoring/folder_search.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace lumivale {

std::vector<std::string> FindFilesInFolder(const std::string& folder, const std::vector<std::string>& kinds) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    // Any error, opening the folder or stepping to the next entry, ends the walk and keeps what
    // was found so far; folders that cannot be read for lack of permission are skipped.
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(kinds.begin(), kinds.end(), ext) != kinds.end()) found.push_back(it->path().string());
    }
    // Sorted as whole path strings, byte by byte.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> FindPhotosInFolder(const std::string& folder) {
    return FindFilesInFolder(folder, {".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff", ".gif"});
}

}  // namespace lumivale
