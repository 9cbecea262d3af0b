#include "authoring/dvd_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "dvdvideo/dvd_ifo.h"
#include "platform/xdg_paths.h"

namespace lumivale {

namespace {

std::string WithSlash(const std::string& folder) {
    return (!folder.empty() && folder.back() == '/') ? folder : folder + "/";
}

bool CanWrite(const std::string& path) {
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    ::close(fd);
    // A probe must not leave empty files that look like a title set.
    if (!existed) ::unlink(path.c_str());
    return true;
}

std::string TitleSetName(int set, const char* pattern, int part = 0) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, set, part);
    return name;
}

std::string TitleSetFile(const std::string& videoTs, int set, const char* pattern, int part = 0) {
    return WithSlash(videoTs) + TitleSetName(set, pattern, part);
}

}  // namespace

std::string VideoTsFolder(const std::string& dvdFolder) { return WithSlash(dvdFolder) + "VIDEO_TS"; }

bool PrepareDvdFolder(const std::string& dvdFolder, std::string& failed) {
    for (const char* sub : {"VIDEO_TS", "AUDIO_TS"}) {
        const std::string path = WithSlash(dvdFolder) + sub;
        if (!MakeFolders(path)) {
            failed = path;
            return false;
        }
    }
    return true;
}

bool DvdExists(const std::string& videoTs) {
    struct stat st {};
    return ::stat((WithSlash(videoTs) + "VIDEO_TS.IFO").c_str(), &st) == 0;
}

bool TitleSetExists(const std::string& videoTs, int set) {
    return ::access(TitleSetFile(videoTs, set, "VTS_%02d_0.IFO").c_str(), R_OK) == 0;
}

bool CheckOutputFiles(const std::string& videoTs, int first, int count, std::string& failed) {
    for (int i = 0; i < count; ++i) {
        const int set = first + i;
        const std::vector<std::string> files = {
            WithSlash(videoTs) + "VIDEO_TS.IFO",
            WithSlash(videoTs) + "VIDEO_TS.BUP",
            TitleSetFile(videoTs, set, "VTS_%02d_%d.VOB", 1),
            TitleSetFile(videoTs, set, "VTS_%02d_0.IFO"),
            TitleSetFile(videoTs, set, "VTS_%02d_0.BUP"),
        };
        for (const auto& f : files) {
            if (!CanWrite(f)) {
                failed = f;
                return false;
            }
        }
    }
    return true;
}

bool ReplacedByBuild(const std::string& name, int first) {
    if (name == "VIDEO_TS.IFO" || name == "VIDEO_TS.BUP" || name == "VIDEO_TS.VOB") return true;
    // VTS_nn_p.VOB, VTS_nn_0.IFO, VTS_nn_0.BUP
    if (name.size() != 12 || name.compare(0, 4, "VTS_") != 0 || name[6] != '_' || name[8] != '.') return false;
    if (!std::isdigit(static_cast<unsigned char>(name[4])) || !std::isdigit(static_cast<unsigned char>(name[5])) ||
        !std::isdigit(static_cast<unsigned char>(name[7])))
        return false;
    const int set = (name[4] - '0') * 10 + (name[5] - '0');
    const std::string ext = name.substr(9);
    const bool file = ext == "VOB" || (name[7] == '0' && (ext == "IFO" || ext == "BUP"));
    return file && set >= 1 && set >= first;
}

void DeleteTitleSets(const std::string& videoTs, int first) {
    // Only the names the folder holds are unlinked (as written here: on a
    // folder that ignores case, that is what finds a file of any case):
    // listing it costs less than some 1 200 unlinks of names not there.
    std::vector<std::string> present;
    if (DIR* dir = ::opendir(videoTs.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            std::string upper = entry->d_name;
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            if (upper.compare(0, 9, "VIDEO_TS.") != 0 && ReplacedByBuild(upper, first)) present.push_back(upper);
        }
        ::closedir(dir);
    }
    for (const std::string& name : present) ::unlink((WithSlash(videoTs) + name).c_str());
    // The titles kept stay a DVD that plays, whatever becomes of this build:
    // the table of contents now lists just them.
    // A title menu lists titles that are gone: it goes too (a build with a
    // menu makes it anew once its titles are written).
    ::unlink((WithSlash(videoTs) + "VIDEO_TS.VOB").c_str());
    CDVDIFO tableOfContents;
    if (first > 1 && tableOfContents.WriteVideoManager(videoTs)) return;
    for (const char* name : {"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VIDEO_TS.VOB"})
        ::unlink((WithSlash(videoTs) + name).c_str());
}

}  // namespace lumivale
