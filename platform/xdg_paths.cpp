/*
 * Resolves the program's per-user and installed folders from the XDG environment variables, HOME
 * and the executable's own location, and creates folders on demand. A variable counts only when it
 * holds an absolute path; otherwise the fallback under HOME is used, and HOME itself falls back to
 * "/tmp".
 */
#include "platform/xdg_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace lumivale {

namespace {

std::string Home() {
    const char* h = std::getenv("HOME");
    return (h && *h) ? h : "/tmp";
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // An empty or relative value is ignored and the fallback taken.
    return (v && *v == '/') ? std::string(v) : fallback;
}

bool IsFolder(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExecutableFolder() {
    char buf[PATH_MAX];
    // readlink does not terminate the buffer, so only the returned length is used; an error gives
    // an empty folder.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    // The executable path is cut at its last slash: "/usr/bin/lumivale" gives "/usr/bin".
    return path.substr(0, path.rfind('/'));
}

// The user's videos folder from user-dirs.dirs, as xdg-user-dirs writes it.
std::string VideosFolder() {
    if (const char* v = std::getenv("XDG_VIDEOS_DIR"); v && *v == '/') return v;
    // ConfigFolder ends in "/lumivale", so "/.." reaches the config home where user-dirs.dirs is
    // kept; a missing file simply falls through to the default.
    std::ifstream in(ConfigFolder() + "/../user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_VIDEOS_DIR=\"";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (!value.empty() && value.back() == '"') value.pop_back();
        // A value of "$HOME/Films" becomes Home() + "/Films"; substr(5) drops the five characters
        // of "$HOME".
        if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return Home() + "/Videos";
}

}  // namespace

std::string ConfigFolder() {
    return EnvOr("XDG_CONFIG_HOME", Home() + "/.config") + "/lumivale";
}

std::string StateFolder() {
    return EnvOr("XDG_STATE_HOME", Home() + "/.local/state") + "/lumivale";
}

std::string DefaultDvdFolder() { return VideosFolder() + "/Lumivale DVD"; }

std::string DataFolder() {
    const std::string exe = ExecutableFolder();
#ifdef LUMIVALE_SOURCE_DATA_DIR
    // Run from the build tree: build/bin/lumivale next to the source's data/.
    if (!exe.empty() && !IsFolder(exe + "/../share/lumivale")) return LUMIVALE_SOURCE_DATA_DIR;
#endif
    // bin/../share/lumivale, written without the "..".
    return (std::filesystem::path(exe).parent_path() / "share/lumivale").string();
}

std::vector<std::string> LanguageFolders() {
    return {DataFolder() + "/Language",
            EnvOr("XDG_DATA_HOME", Home() + "/.local/share") + "/lumivale/Language"};
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    if (IsFolder(path)) return true;
    // Searching from the second-to-last character ignores a trailing slash: "/a/b/" gives the
    // parent "/a". The root is never recursed into, and a failed parent shows up as mkdir failing
    // below.
    const auto slash = path.find_last_of('/', path.size() - 2);
    if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
    // EEXIST is tolerated, but IsFolder must then confirm the existing entry is a directory.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    return IsFolder(path);
}

}  // namespace lumivale
