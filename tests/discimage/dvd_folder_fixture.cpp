#include "tests/discimage/dvd_folder_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace lumivale::test {

uint8_t FixtureByte(const std::string& name, uint64_t offset) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    const uint64_t x = (offset + h) * 0x9E3779B97F4A7C15ull;
    return uint8_t(x >> 56) ^ uint8_t(offset / 2048);
}

void MakeDvdFolder(const std::string& dir, const FileList& files) {
    std::filesystem::create_directories(dir);
    std::vector<char> buf;
    for (const auto& [name, bytes] : files) {
        buf.resize(bytes);
        for (uint64_t i = 0; i < bytes; ++i) buf[i] = char(FixtureByte(name, i));
        std::ofstream(dir + "/" + name, std::ios::binary).write(buf.data(), std::streamsize(bytes));
    }
}

FileList FullFolder(int titleSets, uint64_t bytes) {
    FileList files = {{"VIDEO_TS.IFO", bytes}, {"VIDEO_TS.VOB", bytes}, {"VIDEO_TS.BUP", bytes}};
    char name[40];
    for (int t = 1; t <= titleSets; ++t) {
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", t);
        files.push_back({name, bytes});
        for (int v = 0; v <= 9; ++v) {
            std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", t, v);
            files.push_back({name, bytes});
        }
        std::snprintf(name, sizeof name, "VTS_%02d_0.BUP", t);
        files.push_back({name, bytes});
    }
    return files;
}

}  // namespace lumivale::test
