#pragma once
// CImageFileAccess serves the VIDEO_TS files of a disc image from their
// extents, through any sector source: an image file now, a recorded disc in
// a drive later. Whole-sector reads go straight into the caller's buffer.

#include <string>
#include <vector>

#include "discimage/sector_source.h"
#include "verify/disc_directory.h"
#include "verify/dvd_file_access.h"

namespace lumivale {

class CImageFileAccess : public CDvdFileAccess {
public:
    CImageFileAccess(CSectorSource& source, std::vector<DiscFileRecord> files);

    const std::vector<DvdFileEntry>& Files() const override { return entries_; }
    bool Read(const std::string& name, uint64_t offset, size_t n, uint8_t* out) override;
    const std::string& Error() const override { return error_; }

private:
    CSectorSource& source_;
    std::vector<DiscFileRecord> files_;
    std::vector<DvdFileEntry> entries_;
    std::vector<uint8_t> bounce_;
    std::string error_;
};

}  // namespace lumivale
