/*
 * Gathers facts about the system and writes them into the diagnostic log file. GatherSystemFacts
 * reads uname, sysinfo, statvfs, /proc and /sys into a SystemFacts; WriteSystemReport logs a few
 * lines and writes the facts as ini-style sections into the log file. ReportOpenedVideo adds
 * [VIDEO] and [AUDIO] keys for a source that was opened. The writing functions return at once when
 * logging is off.
 */
#include "app/shell/system_report.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/diag_log.h"
#include "core/profile_text.h"
#include "media/media_decoder.h"
#include "media/source_facts.h"

namespace lumivale {

namespace {

// The first "cpu MHz" line gives the speed; atoi keeps the whole part, e.g. "cpu MHz : 2893.412"
// -> 2893. 0 when no such line exists.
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
    // Climbs one folder at a time until statvfs succeeds: "/home/u/DVD/new" -> "/home/u/DVD" ->
    // "/home/u". A path with no slash, or one reaching "/", ends as "/".
    while (!path.empty() && ::statvfs(path.c_str(), &sv) != 0) {
        const auto slash = path.rfind('/');
        path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
        if (path == "/") break;
    }
    return path.empty() ? "/" : path;
}

// The first line of a small file, without its line end; empty when unreadable.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Strips white space from both ends; an all-space text becomes empty.
std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

// Threads listed in the report at most (a build runs a dozen or so).
constexpr size_t kMostThreads = 64;
// Devices listed in the report at most, kept after sorting.
constexpr size_t kMostUsbDevices = 32;

// The wave format tag a sound of this codec is known by in the report.
int FormatTag(const SourceFacts& f) {
    const std::string& c = f.audioCodec;
    // The AC-3 flag wins over the codec name; every "pcm_" codec shares one tag, and an unknown
    // codec gives 0.
    if (f.audioAc3 || c == "ac3") return 0x2000;
    if (c.rfind("pcm_", 0) == 0) return 1;
    if (c == "mp1" || c == "mp2") return 0x50;
    if (c == "mp3") return 0x55;
    if (c.rfind("wma", 0) == 0) return 0x161;
    if (c == "aac") return 0xFF;
    return 0;
}

}  // namespace

std::vector<UsbDeviceFacts> ListUsbDevices(const std::string& folder) {
    std::vector<UsbDeviceFacts> devices;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string port = entry.path().filename().string();
        // Interfaces ("1-1:1.0") and root hubs ("usb1") are not devices of their own.
        if (port.find(':') != std::string::npos || port.rfind("usb", 0) == 0) continue;
        // An entry without a readable idVendor is skipped.
        const std::string vendor = FirstLine(entry.path() / "idVendor");
        if (vendor.empty()) continue;
        UsbDeviceFacts d;
        d.port = port;
        d.id = vendor + ":" + FirstLine(entry.path() / "idProduct");
        // Trimming removes the space left when the manufacturer or product file is missing.
        d.name = Trimmed(FirstLine(entry.path() / "manufacturer") + " " + FirstLine(entry.path() / "product"));
        devices.push_back(d);
    }
    // Ports sort as text, so "1-10" comes before "1-2".
    std::sort(devices.begin(), devices.end(),
              [](const UsbDeviceFacts& a, const UsbDeviceFacts& b) { return a.port < b.port; });
    if (devices.size() > kMostUsbDevices) devices.resize(kMostUsbDevices);
    return devices;
}

std::vector<std::string> ListSoundCards(const std::string& cardsFile) {
    // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH", then a line of detail.
    std::vector<std::string> cards;
    std::ifstream in(cardsFile);
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = Trimmed(line);
        // The heading line " 0 [PCH            ]: HDA-Intel - HDA Intel PCH" becomes "0: HDA-Intel
        // - HDA Intel PCH". The detail line under it does not start with a digit, so it is
        // skipped.
        const size_t bracket = t.find('['), colon = t.find("]:");
        if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0])) || bracket == std::string::npos ||
            colon == std::string::npos)
            continue;
        // colon + 2 steps past "]:".
        cards.push_back(Trimmed(t.substr(0, bracket)) + ": " + Trimmed(t.substr(colon + 2)));
    }
    return cards;
}

ProcessFacts ReadOwnProcess() {
    ProcessFacts p;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Values are trimmed, so "VmRSS:   12345 kB" gives 12345 through atol.
        const std::string key = line.substr(0, colon), value = Trimmed(line.substr(colon + 1));
        if (key == "Name") p.name = value;
        else if (key == "Pid") p.pid = std::atoi(value.c_str());
        else if (key == "VmRSS") p.memoryKb = std::atol(value.c_str());
    }
    std::error_code ec;
    // Each folder below /proc/self/task is named by a thread id, and its comm file holds the
    // thread's name.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec))
        p.threads.emplace_back(std::atoi(entry.path().filename().c_str()), FirstLine(entry.path() / "comm"));
    // Sorted by thread id (then name), then cut to kMostThreads.
    std::sort(p.threads.begin(), p.threads.end());
    if (p.threads.size() > kMostThreads) p.threads.resize(kMostThreads);
    return p;
}

SystemFacts GatherSystemFacts(const std::string& dvdFolder) {
    SystemFacts f;
    struct utsname un {};
    // System name, release and machine joined by spaces; left empty when uname fails.
    if (::uname(&un) == 0) f.os = std::string(un.sysname) + " " + un.release + " " + un.machine;
    f.mediaLibrary = "FFmpeg";
    f.cpu = DetectCpuFeatures();
    f.cpuMhz = CpuMhzFromProc();
    struct sysinfo si {};
    if (::sysinfo(&si) == 0) {
        // totalram counts units of mem_unit bytes, so the product goes through double before the
        // division: 4194304 units of 4096 bytes -> 16384 MB.
        f.totalMemoryMb = static_cast<long>(static_cast<double>(si.totalram) * si.mem_unit / 1048576.0);
        f.freeMemoryMb = static_cast<long>(static_cast<double>(si.freeram) * si.mem_unit / 1048576.0);
    }
    // The DVD folder may not exist yet, so the nearest existing folder above it is measured.
    f.diskFolder = ExistingFolder(dvdFolder);
    struct statvfs sv {};
    if (::statvfs(f.diskFolder.c_str(), &sv) == 0)
        f.diskFreeGb = static_cast<double>(sv.f_bavail) * sv.f_frsize / 1073741824.0;
    f.usb = ListUsbDevices("/sys/bus/usb/devices");
    f.process = ReadOwnProcess();
    f.soundCards = ListSoundCards("/proc/asound/cards");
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
    // snprintf cuts any text longer than 255 characters.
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
    // At most 8 burner sections, however many recorders there are.
    for (size_t i = 0; i < f.recorders.size() && i < 8; ++i) {
        std::snprintf(text, sizeof text, "Burner%zu", i + 1);
        WriteProfileText(text, "Name", f.recorders[i], file);
    }
    // The camcorder, a USB recorder or a USB sound device is among these.
    for (size_t i = 0; i < f.usb.size(); ++i) {
        std::snprintf(text, sizeof text, "USB%zu", i + 1);
        WriteProfileText(text, "Name", f.usb[i].name, file);
        WriteProfileText(text, "ID", f.usb[i].id, file);
        WriteProfileText(text, "Port", f.usb[i].port, file);
    }
    // This program's own process: other programs are not ours to list.
    WriteProfileText("Process", "Name", f.process.name, file);
    WriteProfileText("Process", "Pid", std::to_string(f.process.pid), file);
    WriteProfileText("Process", "Memory", std::to_string(f.process.memoryKb) + " kB", file);
    // The number of listed threads, at most kMostThreads.
    WriteProfileText("Process", "Threads", std::to_string(f.process.threads.size()), file);
    for (size_t i = 0; i < f.process.threads.size(); ++i) {
        std::snprintf(text, sizeof text, "Process%zu", i + 1);
        // One section per thread, holding "id name".
        WriteProfileText(text, "Thread", std::to_string(f.process.threads[i].first) + " " + f.process.threads[i].second,
                         file);
    }
    WriteProfileText("AUDIO", "Cards", std::to_string(f.soundCards.size()), file);
    for (size_t i = 0; i < f.soundCards.size(); ++i) {
        std::snprintf(text, sizeof text, "Card%zu", i + 1);
        WriteProfileText("AUDIO", text, f.soundCards[i], file);
    }
    WriteProfileText("Lumivale", "Version", version, file);
}

void ReportOpenedVideo(const std::string& path, const SourceFacts& f, double seconds) {
    if (!LogEnabled()) return;
    const std::string file = LogFilePath();
    char text[256];
    WriteProfileText("VIDEO", "File", path, file);
    std::snprintf(text, sizeof text, "%dx%d, %.3f fps, %s, %.1f s", f.width, f.height, f.frameRate,
                  f.interlaced ? "interlaced" : "progressive", seconds);
    // A still picture gets "still picture" in place of size, rate and duration.
    WriteProfileText("VIDEO", "Info", f.still ? std::string("still picture") : std::string(text), file);
    // No sample rate means no sound: AUD1 is "none" and samplesize and Codec are not written.
    if (f.sampleRate <= 0) {
        WriteProfileText("AUDIO", "AUD1", "none", file);
        return;
    }
    // As the decoder delivers it; the codec and the file's own channel count beside.
    std::snprintf(text, sizeof text, "T=%d S=%d C=%d B=%d", FormatTag(f), f.sampleRate, f.channels, f.bits);
    WriteProfileText("AUDIO", "AUD1", text, file);
    // Bytes per sample frame, with negative bits counted as 0: 2 channels of 16 bits -> 4.
    WriteProfileText("AUDIO", "samplesize", std::to_string(f.channels * std::max(f.bits, 0) / 8), file);
    std::snprintf(text, sizeof text, "%s, %d channels in the file", f.audioCodec.c_str(), f.sourceChannels);
    WriteProfileText("AUDIO", "Codec", text, file);
}

void ReportOpenedVideo(const std::string& path) {
    if (!LogEnabled()) return;
    CMediaDecoder decoder;
    // A file that does not open leaves no report.
    if (!decoder.Open(path, true)) return;
    ReportOpenedVideo(path, decoder.Facts(), decoder.DurationSeconds());
}

}  // namespace lumivale
