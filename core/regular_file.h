#pragma once
// Files named by users, projects and folders are read only when they are
// regular files of a sane size: a directory, a device such as /dev/zero, a
// pipe or a huge file is refused before the first byte is read.

#include <cstdint>
#include <string>

namespace lumivale {

// True when `path` (links followed) is a regular file of at most `maxBytes`.
bool IsRegularFileUpTo(const std::string& path, uint64_t maxBytes);

}  // namespace lumivale
