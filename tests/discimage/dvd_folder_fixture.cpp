/*
 * Builds fake DVD folders for the disc image tests. FullFolder lists the file names with one size
 * for every file. MakeDvdFolder fills those files with bytes from FixtureByte that can be
 * reproduced from the name and offset. WriteMinimalNavigation then writes small navigation headers
 * into the IFO files that already exist. It opens them for in-place update, which does not create
 * files, so MakeDvdFolder must run first.
 */
#include "tests/discimage/dvd_folder_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace lumivale::test {

// The name is hashed into 32 bits, added to the offset, multiplied, and the top byte is taken. The
// XOR with offset / 2048 makes the bytes also vary with the 2048-byte sector number.
uint8_t FixtureByte(const std::string& name, uint64_t offset) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    const uint64_t x = (offset + h) * 0x9E3779B97F4A7C15ull;
    return uint8_t(x >> 56) ^ uint8_t(offset / 2048);
}

// Each file is built whole in memory before it is written, so a size of 0 gives an empty file.
void MakeDvdFolder(const std::string& dir, const FileList& files) {
    std::filesystem::create_directories(dir);
    std::vector<char> buf;
    for (const auto& [name, bytes] : files) {
        buf.resize(bytes);
        for (uint64_t i = 0; i < bytes; ++i) buf[i] = char(FixtureByte(name, i));
        std::ofstream(dir + "/" + name, std::ios::binary).write(buf.data(), std::streamsize(bytes));
    }
}

namespace {

// Writes the bytes one after another from the absolute offset `at`, most significant byte first as
// listed by the caller.
void Put(std::fstream& f, uint64_t at, std::initializer_list<uint8_t> bytes) {
    f.seekp(std::streamoff(at));
    for (uint8_t b : bytes) f.put(char(b));
}

}  // namespace

// titleSets is narrowed to a byte, so only values from 0 to 255 come out as given.
void WriteMinimalNavigation(const std::string& dir, int titleSets) {
    const auto n = uint8_t(titleSets);
    {
        std::fstream f(dir + "/VIDEO_TS.IFO", std::ios::in | std::ios::out | std::ios::binary);
        f.write("DVDVIDEO-VMG", 12);
        Put(f, 0x3E, {0, n});             // title sets
        Put(f, 0x84, {0, 0, 0, 0});       // no first-play chain
        Put(f, 0xC4, {0, 0, 0, 1});       // title table in sector 1
        // The table header at sector 1 holds the count and the end offset 7 + 12n, e.g. 31 for two
        // title sets.
        Put(f, 2048, {0, n, 0, 0, 0, 0, 0, uint8_t(7 + 12 * n)});
        // One 12-byte entry per title set, carrying its number t in the seventh byte.
        for (uint8_t t = 1; t <= n; ++t)
            Put(f, 2048 + 8 + 12 * uint64_t(t - 1), {0, 1, 0, 1, 0, 0, t, 1, 0, 0, 0, 0});
    }
    char name[40];
    for (int t = 1; t <= titleSets; ++t) {
        std::snprintf(name, sizeof name, "/VTS_%02d_0.IFO", t);
        std::fstream f(dir + name, std::ios::in | std::ios::out | std::ios::binary);
        f.write("DVDVIDEO-VTS", 12);
        Put(f, 0xC8, {0, 0, 0, 1});            // chapter table in sector 1
        Put(f, 0xCC, {0, 0, 0, 2});            // program chains in sector 2
        Put(f, 0xE0, {0, 0, 0, 0, 0, 0, 0, 0});  // no cell address table, no VOBU map
        Put(f, 2048, {0, 1, 0, 0, 0, 0, 0, 15, 0, 0, 0, 12, 0, 1, 0, 1});
        Put(f, 4096, {0, 1, 0, 0, 0, 0, 1, 255, 0x81, 0, 0, 0, 0, 0, 0, 16});
        // 0xEC zero bytes after the 16 bytes at 4096, so each title set IFO reaches at least 4348
        // bytes.
        f.seekp(4096 + 16);
        for (int i = 0; i < 0xEC; ++i) f.put(0);  // one chain without cells or commands
    }
}

// Each title set adds its IFO, ten VOBs numbered 0 to 9 and a BUP, so the list has 3 + 12 ×
// titleSets files, e.g. 27 for two.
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
