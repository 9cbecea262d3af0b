#pragma once
// Files named by users, projects and folders are read only when they are
// regular files of a sane size: a directory, a device such as /dev/zero, a
// pipe or a huge file is refused before the first byte is read.

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumivale {

// True when `path` (links followed) is a regular file of at most `maxBytes`.
bool IsRegularFileUpTo(const std::string& path, uint64_t maxBytes);

// Writes `size` bytes as the whole of `path`: written beside it and renamed,
// so that a full disk or a signal midway leaves the earlier file in place.
// False (and no partial file left) when it cannot be written.
bool ReplaceFileWith(const std::string& path, const uint8_t* data, size_t size);

}  // namespace lumivale
