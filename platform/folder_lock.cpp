#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumivale {

CFolderLock::~CFolderLock() { Release(); }

bool CFolderLock::TryLock(const std::string& folder) {
    Release();
    const std::string path = folder + "/" + kLockFileName;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        Release();
        return false;
    }
    return true;
}

void CFolderLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    fd_ = -1;
}

}  // namespace lumivale
