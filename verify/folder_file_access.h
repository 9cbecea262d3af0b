#pragma once
// CFolderFileAccess serves the files of a VIDEO_TS folder on disk. Names are
// matched in upper case, so a folder copied from a disc in lower case reads
// the same. One file stays open between reads, which the checks make in
// large sequential blocks.

#include <string>
#include <vector>

#include "verify/dvd_file_access.h"

namespace lumivale {

class CFolderFileAccess : public CDvdFileAccess {
public:
    CFolderFileAccess() = default;
    ~CFolderFileAccess() override;
    CFolderFileAccess(const CFolderFileAccess&) = delete;
    CFolderFileAccess& operator=(const CFolderFileAccess&) = delete;

    // `folder` is the VIDEO_TS folder or the folder holding it. False when
    // it holds no VIDEO_TS.IFO or cannot be listed (Error()).
    bool Open(const std::string& folder);
    const std::string& VideoTsFolder() const { return folder_; }

    const std::vector<DvdFileEntry>& Files() const override { return files_; }
    bool Read(const std::string& name, uint64_t offset, size_t n, uint8_t* out) override;
    const std::string& Error() const override { return error_; }

private:
    void CloseCached();

    std::string folder_;
    std::vector<DvdFileEntry> files_;
    std::vector<std::string> onDisk_;  // each file's own name in the folder
    int cachedFd_ = -1;
    size_t cachedIndex_ = 0;
    std::string error_;
};

}  // namespace lumivale
