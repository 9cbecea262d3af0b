/*
 * Checks that a path is a regular file of bounded size before it is read, and replaces a file by
 * writing a ".part" sibling and renaming it over the old one.
 */
#include "core/regular_file.h"

#include <cstdio>
#include <filesystem>

namespace lumivale {

bool IsRegularFileUpTo(const std::string& path, uint64_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return false;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    return !ec && size <= maxBytes;
}

bool ReplaceFileWith(const std::string& path, const uint8_t* data, size_t size) {
    const std::string partial = path + ".part";
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    // fclose comes first in the chain so it always runs, and its failure counts because buffered
    // bytes are written there.
    if (std::fclose(f) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace lumivale
