#pragma once
// The readers under fuzzing take file paths, as the program gives them: each
// input is written to a file in a private temporary folder first.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumivale::fuzz {

// The process's own folder (with a trailing slash), removed at exit.
inline const std::string& Folder() {
    // Never destroyed: the removal at exit runs after static destructors.
    static const std::string* folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumivale-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        auto* path = new std::string(pattern + "/");
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(Folder(), ec); });
        return path;
    }();
    return *folder;
}

// Writes `size` bytes to `name` in the folder and returns its path.
inline std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = Folder() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace lumivale::fuzz
