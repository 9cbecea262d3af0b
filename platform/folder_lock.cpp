#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivale {

CFolderLock::~CFolderLock() { Release(); }

bool CFolderLock::TryLockFile(const std::string& path) {
    Release();
    // The holder removes the file when it is done: a lock taken on a file
    // that was removed meanwhile guards nothing, so it is taken again on the
    // file now at the path.
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return false;
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            Release();
            return false;
        }
        struct stat held {}, named {};
        if (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            path_ = path;
            return true;
        }
        ::close(fd_);
        fd_ = -1;
    }
    return false;
}

void CFolderLock::Release() {
    if (fd_ < 0) return;
    // Removed while still held, so no other build can have taken it.
    if (!path_.empty()) ::unlink(path_.c_str());
    ::close(fd_);  // closing drops the lock
    fd_ = -1;
    path_.clear();
}

}  // namespace lumivale
