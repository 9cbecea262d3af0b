// Times writing the disc image of one DVD-Video folder with our builder and
// with `genisoimage -dvd-video`, alternating runs on the same input, and
// prints both times and their ratio (ours / reference).
//
//   bench_iso [PARENT_OF_VIDEO_TS] [--runs N]
//
// Without a folder it makes a ~1 GB one (VIDEO_TS.IFO/BUP, one title set of
// two 512 MB VOBs with minimal navigation headers genisoimage accepts) in a
// temporary folder and removes it afterwards.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/progress.h"
#include "discimage/disc_image_writer.h"
#include "discimage/udf_disc.h"

namespace fs = std::filesystem;
using namespace lumivale;

namespace {

constexpr uint32_t kVobSectors = 262144;  // 512 MB each

// A VMG or VTS information file of two sectors with the fields an image
// tool reads to place the files: identifier, last sectors, VOB starts, and
// (for the VMG) a title search pointer table with one title.
std::vector<uint8_t> Ifo(bool vmg, uint32_t vobSectors) {
    std::vector<uint8_t> b(2 * 2048, 0);
    std::memcpy(b.data(), vmg ? "DVDVIDEO-VMG" : "DVDVIDEO-VTS", 12);
    PutBE32(b.data(), 12, 2 * 2 + vobSectors - 1);  // last sector of the set
    PutBE32(b.data(), 28, 1);                        // last sector of the IFO
    PutBE16(b.data(), 32, 0x0010);                   // version 1.0
    PutBE32(b.data(), 0x80, 0x3FF);                  // last byte of the IFO header
    if (vmg) {
        PutBE16(b.data(), 38, 1);
        PutBE16(b.data(), 40, 1);
        PutBE16(b.data(), 62, 1);    // one title set
        PutBE32(b.data(), 0xC4, 1);  // title search pointers at IFO sector 1
        PutBE16(b.data(), 2048, 1);
        PutBE32(b.data(), 2048 + 4, 8 + 12 - 1);
        uint8_t* t = b.data() + 2048 + 8;
        t[0] = 0x3C;
        t[1] = 1;
        PutBE16(t, 2, 1);
        t[6] = 1;
        t[7] = 1;
        PutBE32(t, 8, 4);
    } else {
        PutBE32(b.data(), 0xC4, 2);  // title VOBs right after the IFO
    }
    return b;
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void MakeFolder(const fs::path& parent) {
    const fs::path v = parent / "VIDEO_TS";
    fs::create_directories(v);
    fs::create_directories(parent / "AUDIO_TS");
    WriteFile(v / "VIDEO_TS.IFO", Ifo(true, 0));
    WriteFile(v / "VIDEO_TS.BUP", Ifo(true, 0));
    WriteFile(v / "VTS_01_0.IFO", Ifo(false, 2 * kVobSectors));
    WriteFile(v / "VTS_01_0.BUP", Ifo(false, 2 * kVobSectors));
    std::mt19937_64 rng(42);
    std::vector<uint64_t> chunk(1 << 17);  // 1 MiB
    for (const char* name : {"VTS_01_1.VOB", "VTS_01_2.VOB"}) {
        std::ofstream out(v / name, std::ios::binary);
        for (uint32_t mb = 0; mb < kVobSectors / 512; ++mb) {
            for (auto& x : chunk) x = rng();
            out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size() * 8));
        }
    }
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double RunOurs(const fs::path& parent, const fs::path& out) {
    const auto t0 = std::chrono::steady_clock::now();
    UDF_Disc disc;
    if (!disc.BuildFromFolder(parent.string(), "BENCH")) {
        std::fprintf(stderr, "build failed: %s\n", disc.LastError().c_str());
        std::exit(1);
    }
    CProgress quiet;
    const auto r = WriteDiscImage(disc, out.string(), quiet);
    if (r.status != EImageWrite::kDone) {
        std::fprintf(stderr, "write failed: %s\n", r.detail.c_str());
        std::exit(1);
    }
    return Seconds(std::chrono::steady_clock::now() - t0);
}

double RunReference(const fs::path& parent, const fs::path& out) {
    const std::string cmd =
        "genisoimage -quiet -dvd-video -V BENCH -o '" + out.string() + "' '" + parent.string() + "' 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "genisoimage failed\n");
        std::exit(1);
    }
    return Seconds(std::chrono::steady_clock::now() - t0);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    fs::path parent;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else parent = argv[i];
    }
    if (std::system("command -v genisoimage >/dev/null") != 0) {
        std::fprintf(stderr, "genisoimage is not installed\n");
        return 1;
    }
    char tmpl[] = "/tmp/lumivale-bench-iso-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    const bool made = parent.empty();
    if (made) {
        parent = work / "disc";
        std::printf("making a 1 GB DVD-Video folder in %s\n", parent.c_str());
        MakeFolder(parent);
    }
    // Both read the folder from a warm cache; outputs are removed and flushed
    // outside the timed region so neither pays for the other's write-back.
    std::system(("cat '" + parent.string() + "'/VIDEO_TS/* > /dev/null").c_str());
    std::vector<double> ours, ref;
    uint64_t ourSize = 0, refSize = 0;
    for (int i = 0; i < runs; ++i) {
        ::sync();
        ours.push_back(RunOurs(parent, work / "ours.iso"));
        ourSize = fs::file_size(work / "ours.iso");
        fs::remove(work / "ours.iso");
        ::sync();
        ref.push_back(RunReference(parent, work / "ref.iso"));
        refSize = fs::file_size(work / "ref.iso");
        fs::remove(work / "ref.iso");
        std::printf("run %d: lumivale %.2f s, genisoimage %.2f s\n", i + 1, ours.back(), ref.back());
        std::fflush(stdout);
    }
    const double a = Median(ours), b = Median(ref);
    std::printf("image size: lumivale %llu bytes, genisoimage %llu bytes\n", (unsigned long long)ourSize,
                (unsigned long long)refSize);
    std::printf("median of %d runs: lumivale %.2f s (%.0f MB/s), genisoimage -dvd-video %.2f s (%.0f MB/s)\n", runs,
                a, ourSize / a / 1e6, b, refSize / b / 1e6);
    std::printf("ratio lumivale / genisoimage = %.3f (goal <= 1.1)\n", a / b);
    if (made) fs::remove_all(work);
    else fs::remove_all(work);
    return 0;
}
