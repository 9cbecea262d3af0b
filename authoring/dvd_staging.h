#pragma once
// A build never writes into the DVD it replaces. It writes the new VIDEO_TS
// beside the old one, in a hidden folder of the same DVD folder (so on the
// same file system), holding links to (or copies of) the files it keeps, and
// swaps it in only once every title is complete. A build that fails, is
// cancelled or is killed leaves the earlier DVD as it was; what a killed
// build left behind is cleared by the next build that takes the folder.

#include <cstdint>
#include <string>

#include "platform/folder_lock.h"

namespace lumivale {

class CDvdStaging {
public:
    CDvdStaging() = default;
    // A build that was not committed is abandoned: its folder goes.
    ~CDvdStaging();
    CDvdStaging(const CDvdStaging&) = delete;
    CDvdStaging& operator=(const CDvdStaging&) = delete;

    // Takes the lock of dvdFolder (which must exist) and clears what an
    // earlier, killed build left: false when another build holds it.
    bool Lock(const std::string& dvdFolder);

    // Makes the build's own VIDEO_TS holding every file of the current one
    // that the build does not replace (the title sets below `first`, files
    // no build makes). Large files are linked, the IFO/BUP files copied, as
    // a build may rewrite those. False with `failed` naming what could not be
    // made.
    bool Begin(int first, std::string& failed);

    const std::string& DvdFolder() const { return dvdFolder_; }
    // The VIDEO_TS folder the build writes into.
    const std::string& WorkFolder() const { return work_; }

    // Swaps the finished VIDEO_TS in and removes the earlier one. False with
    // `failed` naming the folder when the swap failed (the earlier DVD then
    // stays in place).
    bool Commit(std::string& failed);

    // Drops the build's folder; the earlier DVD is untouched.
    void Abandon();

    // Bytes free on the file system of dvdFolder, or -1 when unknown.
    static int64_t FreeBytes(const std::string& dvdFolder);

    static constexpr const char* kWorkName = ".VIDEO_TS.building";
    static constexpr const char* kReplacedName = ".VIDEO_TS.replaced";

private:
    void ClearLeftovers();

    CFolderLock lock_;
    std::string dvdFolder_;
    std::string videoTs_;   // dvdFolder/VIDEO_TS
    std::string work_;      // dvdFolder/.VIDEO_TS.building
    std::string replaced_;  // dvdFolder/.VIDEO_TS.replaced
    bool begun_ = false;
};

}  // namespace lumivale
