/*
 * Open lists the VIDEO_TS folder once. It stores each regular file's upper-case name and size in
 * files_, and its real name in onDisk_ at the same index, both sorted by upper-case name. Read
 * looks a name up in files_, opens the file by its real name, and keeps that one descriptor open.
 * It is closed only when a different file is read, Open runs again, or the object is destroyed.
 */
#include "verify/folder_file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "discimage/udf_disc.h"

namespace lumivale {

CFolderFileAccess::~CFolderFileAccess() { CloseCached(); }

void CFolderFileAccess::CloseCached() {
    if (cachedFd_ >= 0) ::close(cachedFd_);
    cachedFd_ = -1;
}

// All state is reset first, so Open may be called again on the same object.
bool CFolderFileAccess::Open(const std::string& folder) {
    CloseCached();
    files_.clear();
    onDisk_.clear();
    error_.clear();
    std::string videoTs;
    if (!FindVideoTsFolder(folder, videoTs)) {
        error_ = folder + ": no VIDEO_TS.IFO";
        return false;
    }
    folder_ = videoTs + "/";
    DIR* dir = ::opendir(videoTs.c_str());
    if (!dir) {
        error_ = videoTs + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::pair<std::string, std::string>> found;  // upper case, own name
    while (const dirent* d = ::readdir(dir)) {
        std::string own = d->d_name;
        struct stat st {};
        // stat follows symbolic links. Entries that stat fails on or that are not regular files,
        // such as "." and subfolders, are left out.
        if (::stat((folder_ + own).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string upper = own;
        // Casting to unsigned char before toupper avoids undefined behaviour for bytes above 127.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        found.emplace_back(upper, own);
        files_.push_back({upper, uint64_t(st.st_size)});
    }
    ::closedir(dir);
    // Sorting a list of indices, rather than the entries themselves, gives files_ and onDisk_ the
    // same order. Two names that differ only in case both stay in the list.
    std::vector<size_t> order(files_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return found[a].first < found[b].first; });
    std::vector<DvdFileEntry> sorted;
    for (size_t i : order) {
        sorted.push_back(files_[i]);
        onDisk_.push_back(found[i].second);
    }
    files_ = std::move(sorted);
    return true;
}

bool CFolderFileAccess::Read(const std::string& name, uint64_t offset, size_t n, uint8_t* out) {
    size_t index = files_.size();
    // The loop keeps the last match, so when two names fold to the same upper case, the later one
    // in sorted order is the one read.
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].name == name) index = i;
    if (index == files_.size()) {
        error_ = folder_ + name + ": missing";
        return false;
    }
    const std::string path = folder_ + onDisk_[index];
    // The file is reopened only when a different file is asked for. cachedIndex_ means something
    // only while cachedFd_ is open.
    if (cachedFd_ < 0 || cachedIndex_ != index) {
        CloseCached();
        cachedFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // CloseCached has already run, so a failed open leaves cachedFd_ at -1 and the next Read
        // tries again.
        if (cachedFd_ < 0) {
            error_ = path + ": " + std::strerror(errno);
            return false;
        }
        ::posix_fadvise(cachedFd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        cachedIndex_ = index;
    }
    size_t done = 0;
    // pread may return fewer bytes than asked, so it is repeated until `n` bytes arrive, and EINTR
    // is retried. A return of 0 means the file ended early, for example because it shrank after
    // Open listed its size. With `n` of 0 nothing is read and the call returns true.
    while (done < n) {
        const ssize_t r = ::pread(cachedFd_, out + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            error_ = path + ": " + (r < 0 ? std::strerror(errno) : "shorter than it was");
            return false;
        }
        done += size_t(r);
    }
    return true;
}

}  // namespace lumivale
