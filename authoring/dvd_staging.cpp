#include "authoring/dvd_staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "authoring/dvd_folder.h"

namespace lumivale {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// The IFO and BUP files of a kept title set are copied: a build may write
// them again (a title menu adds its jumps), and writing a linked file would
// change the earlier DVD's copy too.
bool MustCopy(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string ext = name.substr(name.size() - 4);
    return ext == ".IFO" || ext == ".BUP" || ext == ".ifo" || ext == ".bup";
}

bool LinkOrCopy(const std::string& from, const std::string& to) {
    if (!MustCopy(fs::path(from).filename().string()) && ::link(from.c_str(), to.c_str()) == 0) return true;
    // A file system without hard links (FAT on a memory stick) gets copies.
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// Flushes the build's files before they replace the earlier DVD, so that a
// power cut after the swap cannot leave a DVD of empty files.
void FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

}  // namespace

CDvdStaging::~CDvdStaging() { Abandon(); }

bool CDvdStaging::Lock(const std::string& dvdFolder) {
    if (!lock_.TryLock(dvdFolder)) return false;
    dvdFolder_ = dvdFolder;
    videoTs_ = VideoTsFolder(dvdFolder);
    // Siblings of VIDEO_TS: the same folder, so the same file system.
    const std::string base = videoTs_.substr(0, videoTs_.size() - std::string("VIDEO_TS").size());
    work_ = base + kWorkName;
    replaced_ = base + kReplacedName;
    ClearLeftovers();
    return true;
}

void CDvdStaging::ClearLeftovers() {
    // A build killed between the two renames of a swap left the earlier DVD
    // under its hidden name: it goes back, as that build never finished.
    if (Exists(replaced_)) {
        if (!Exists(videoTs_)) ::rename(replaced_.c_str(), videoTs_.c_str());
        else RemoveTree(replaced_);
    }
    if (Exists(work_)) RemoveTree(work_);
}

bool CDvdStaging::Begin(int first, std::string& failed) {
    RemoveTree(work_);
    if (::mkdir(work_.c_str(), 0755) != 0) {
        failed = work_;
        return false;
    }
    begun_ = true;
    std::error_code ec;
    for (fs::directory_iterator it(videoTs_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (ReplacedByBuild(name, first)) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        if (!LinkOrCopy(it->path().string(), work_ + "/" + name)) {
            failed = work_ + "/" + name;
            return false;
        }
    }
    return true;
}

bool CDvdStaging::Commit(std::string& failed) {
    if (!begun_) {
        failed = work_;
        return false;
    }
    FlushFolder(work_);
    if (!Exists(videoTs_)) {
        if (::rename(work_.c_str(), videoTs_.c_str()) != 0) {
            failed = videoTs_;
            return false;
        }
        begun_ = false;
        return true;
    }
    // One atomic exchange where the file system has it; otherwise two
    // renames, which the next build undoes if it is killed between them.
    if (::renameat2(AT_FDCWD, work_.c_str(), AT_FDCWD, videoTs_.c_str(), RENAME_EXCHANGE) == 0) {
        begun_ = false;
        RemoveTree(work_);  // now the earlier DVD
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        failed = videoTs_;
        return false;
    }
    RemoveTree(replaced_);
    if (::rename(videoTs_.c_str(), replaced_.c_str()) != 0) {
        failed = videoTs_;
        return false;
    }
    if (::rename(work_.c_str(), videoTs_.c_str()) != 0) {
        ::rename(replaced_.c_str(), videoTs_.c_str());
        failed = videoTs_;
        return false;
    }
    begun_ = false;
    RemoveTree(replaced_);
    return true;
}

void CDvdStaging::Abandon() {
    if (!begun_) return;
    RemoveTree(work_);
    begun_ = false;
}

int64_t CDvdStaging::FreeBytes(const std::string& dvdFolder) {
    struct statvfs st {};
    if (::statvfs(dvdFolder.c_str(), &st) != 0) return -1;
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

}  // namespace lumivale
