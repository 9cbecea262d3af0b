#pragma once
// CDvdVerifier tells, before a disc is burned, whether a DVD-Video folder or
// disc image will play and where it breaks if not. It only reads: the IFO
// checks first (backups, tables, counts, jumps), then each title set's VOBs
// in one sequential pass whose navigation packs and streams are held against
// the IFO's tables. An image's two file systems are checked first, then the
// same folder checks run on the files read from it.

#include <string>

#include "discimage/sector_source.h"
#include "verify/dvd_file_access.h"
#include "verify/finding.h"
#include "verify/finding_list.h"

namespace lumivale {

class CDvdVerifier {
public:
    // A directory is a DVD folder (or its VIDEO_TS); a regular file an image.
    VerifyReport VerifyPath(const std::string& path);
    // The folder checks over any file access.
    VerifyReport VerifyFiles(CDvdFileAccess& files, const std::string& input);
    // The image checks, then the folder checks, over any sector source (an
    // image file, later a recorded disc).
    VerifyReport VerifyImage(CSectorSource& source, const std::string& input);

private:
    void RunFolderChecks(CDvdFileAccess& files, CFindingList& findings, uint64_t& bytesRead);
};

}  // namespace lumivale
