#include "app/shell/system_report.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/diag_log.h"
#include "core/profile_text.h"

namespace lumivale {

namespace {

int CpuMhzFromProc() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu MHz", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) return std::atoi(line.c_str() + colon + 1);
        }
    }
    return 0;
}

// The nearest existing folder at or above path, for free-space figures.
std::string ExistingFolder(std::string path) {
    struct statvfs sv {};
    while (!path.empty() && ::statvfs(path.c_str(), &sv) != 0) {
        const auto slash = path.rfind('/');
        path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
        if (path == "/") break;
    }
    return path.empty() ? "/" : path;
}

}  // namespace

SystemFacts GatherSystemFacts(const std::string& dvdFolder) {
    SystemFacts f;
    struct utsname un {};
    if (::uname(&un) == 0) f.os = std::string(un.sysname) + " " + un.release + " " + un.machine;
    f.mediaLibrary = "FFmpeg";
    f.cpu = DetectCpuFeatures();
    f.cpuMhz = CpuMhzFromProc();
    struct sysinfo si {};
    if (::sysinfo(&si) == 0) {
        f.totalMemoryMb = static_cast<long>(static_cast<double>(si.totalram) * si.mem_unit / 1048576.0);
        f.freeMemoryMb = static_cast<long>(static_cast<double>(si.freeram) * si.mem_unit / 1048576.0);
    }
    f.diskFolder = ExistingFolder(dvdFolder);
    struct statvfs sv {};
    if (::statvfs(f.diskFolder.c_str(), &sv) == 0)
        f.diskFreeGb = static_cast<double>(sv.f_bavail) * sv.f_frsize / 1073741824.0;
    return f;
}

void WriteSystemReport(const SystemFacts& f, const std::string& version) {
    if (!LogEnabled()) return;
    Log("OS: %s", f.os.c_str());
    Log("Media library: %s", f.mediaLibrary.c_str());
    Log("CPU (MMX,SSE,SSE2,nCPU): %d,%d,%d,%d", f.cpu.mmx, f.cpu.sse, f.cpu.sse2, f.cpu.cpuCount);
    Log("Total Memory = %ld MB, Free=%ld MB", f.totalMemoryMb, f.freeMemoryMb);
    Log("Free Space on %s: %3.2f GB", f.diskFolder.c_str(), f.diskFreeGb);
    Log("CPU Type: %s, Speed = %d MHz", f.cpu.vendor.c_str(), f.cpuMhz);

    const std::string file = LogFilePath();
    char text[256];
    WriteProfileText("System", "OS", f.os, file);
    WriteProfileText("System", "DirectX", f.mediaLibrary, file);
    std::snprintf(text, sizeof text, "Total=%ld MB, Free=%ld MB", f.totalMemoryMb, f.freeMemoryMb);
    WriteProfileText("System", "Memory", text, file);
    std::snprintf(text, sizeof text, "%s, %d MHz, %d processors", f.cpu.vendor.c_str(), f.cpuMhz,
                  f.cpu.cpuCount);
    WriteProfileText("System", "CPU", text, file);
    std::snprintf(text, sizeof text, "MMX=%d SSE=%d SSE2=%d AVX2=%d", f.cpu.mmx, f.cpu.sse, f.cpu.sse2,
                  f.cpu.avx2);
    WriteProfileText("System", "MMX", text, file);
    std::snprintf(text, sizeof text, "%s: %3.2f GB free", f.diskFolder.c_str(), f.diskFreeGb);
    WriteProfileText("System", "DISK", text, file);
    // Packet-writing software is a Windows matter; the key stays, empty.
    WriteProfileText("System", "OtherSoftware", "", file);
    for (size_t i = 0; i < f.recorders.size() && i < 8; ++i) {
        std::snprintf(text, sizeof text, "Burner%zu", i + 1);
        WriteProfileText(text, "Name", f.recorders[i], file);
    }
    WriteProfileText("Lumivale", "Version", version, file);
}

}  // namespace lumivale
