#pragma once
// CIsoDirectoryReader lists VIDEO_TS of an image's ISO 9660 side: the
// primary volume descriptor, the root directory, then VIDEO_TS's records.
// Every record is bounds-checked; a damaged one ends the listing with the
// reason instead of a read outside the directory.

#include "discimage/sector_source.h"
#include "verify/disc_directory.h"

namespace lumivale {

class CIsoDirectoryReader {
public:
    DiscDirectory Read(CSectorSource& source);
};

}  // namespace lumivale
