#pragma once
// CUdfDirectoryReader lists VIDEO_TS of an image's UDF side, as a player
// finds it: the anchor at sector 256, the volume descriptor sequence (the
// partition and the logical volume's file set), the root File Entry and its
// identifiers, then VIDEO_TS's files with their allocation descriptors.
// Tags are checked and every read bounded; a damaged structure ends the
// listing with the reason.

#include "discimage/sector_source.h"
#include "verify/disc_directory.h"

namespace lumivale {

class CUdfDirectoryReader {
public:
    DiscDirectory Read(CSectorSource& source);
};

}  // namespace lumivale
