/*
 * Keeps the log settings in globals behind one mutex so any thread may log; InitDiagLog decides
 * whether logging is on, and Log then appends.
 */
#include "core/diag_log.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace lumivale {

namespace {
std::mutex gLogMutex;
std::string gFolder;
std::string gFile;  // empty: logging off
}  // namespace

void InitDiagLog(const std::string& folder, const std::string& logFile) {
    struct stat st {};
    std::lock_guard lock(gLogMutex);
    gFolder = folder;
    // Only an existing regular file turns logging on; a missing path or a directory leaves gFile
    // empty.
    gFile = (::stat(logFile.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? logFile : std::string();
}

bool LogEnabled() {
    std::lock_guard lock(gLogMutex);
    return !gFile.empty();
}

std::string LogFilePath() {
    std::lock_guard lock(gLogMutex);
    return gFile;
}

std::string LogFolder() {
    std::lock_guard lock(gLogMutex);
    return gFolder;
}

void Log(const char* format, ...) {
    std::lock_guard lock(gLogMutex);
    if (gFile.empty()) return;
    // Opening per line puts each line on disk at once, and the held mutex keeps lines from
    // different threads apart.
    FILE* f = std::fopen(gFile.c_str(), "a");
    if (!f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

}  // namespace lumivale
