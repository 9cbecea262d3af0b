#pragma once
// An advisory lock on a DVD folder for the length of a build, so that two
// builds never write into one folder at once (flock on a hidden lock file in
// the folder; the lock goes with the process, however it ends).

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
    bool TryLock(const std::string& folder);
    void Release();

    static constexpr const char* kLockFileName = ".lumivale-build.lock";

private:
    int fd_ = -1;
};

}  // namespace lumivale
