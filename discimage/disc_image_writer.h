#pragma once
// Writing a disc image file from any sector source, and the texts the image
// command shows around it.

#include <cstdint>
#include <string>

#include "discimage/sector_source.h"

namespace lumivale {

class CProgress;

enum class EImageWrite {
    kDone,          // every sector written; the file is complete
    kCancelled,     // stopped by the user; nothing left behind
    kCreateFailed,  // the file could not be created
    kReadFailed,    // the source could not deliver a sector
    kWriteFailed,   // writing failed (disk full, I/O error)
    kBusy,          // another run is writing an image of that name
};

struct SImageWriteResult {
    EImageWrite status = EImageWrite::kCreateFailed;
    std::string detail;        // the cause, naming the file
    uint64_t sectorsWritten = 0;
};

// Writes sectors 0 .. SectorCount()-1 of `source` to `path` in batches,
// reporting progress and polling for cancellation. A regular file is written
// under a temporary name beside it and renamed when complete, so a failure or
// cancel never leaves a partial image (nor destroys an older file of that
// name); other targets (devices, pipes) are written directly. Two runs never
// write one image at once: the second is refused (kBusy) while the first
// holds the temporary file, which a later run takes over if the first was
// killed. On a read
// failure the detail names the sector; the source knows the cause.
SImageWriteResult WriteDiscImage(CSectorSource& source, const std::string& path, CProgress& progress);

// "Data size is 1234 MB, 26.9% of a 4.7G DVD Disc" for an image of `sectors`.
std::string DataSizeText(uint32_t sectors);

}  // namespace lumivale
