#include "core/regular_file.h"

#include <filesystem>

namespace lumivale {

bool IsRegularFileUpTo(const std::string& path, uint64_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return false;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    return !ec && size <= maxBytes;
}

}  // namespace lumivale
