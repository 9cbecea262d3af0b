#pragma once
// An advisory lock on a DVD folder (or on an output file's name) for the
// length of a build, so that two builds never write there at once (flock on
// a hidden lock file; the lock goes with the process, however it ends, and
// the file is removed when the lock is released).

#include <string>

namespace lumivale {

class CFolderLock {
public:
    CFolderLock() = default;
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Takes the lock of `folder` (which must exist). False when another
    // process holds it, or the lock file cannot be made.
    bool TryLock(const std::string& folder) { return TryLockFile(folder + "/" + kLockFileName); }
    // Takes the lock on the file `path` (made when missing).
    bool TryLockFile(const std::string& path);
    void Release();

    static constexpr const char* kLockFileName = ".lumivale-build.lock";

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace lumivale
