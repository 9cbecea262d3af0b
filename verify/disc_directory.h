#pragma once
// The VIDEO_TS folder as one file system of a disc image lists it: plain
// records of each file's name, length and extents, and of where its record
// lies, so that a finding can name the byte to look at.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

struct DiscFileExtent {
    uint32_t sector = 0;  // absolute, in the image
    uint32_t bytes = 0;
};

struct DiscFileRecord {
    std::string name;      // upper case, version suffix (";1") dropped
    uint64_t bytes = 0;
    std::vector<DiscFileExtent> extents;
    uint64_t recordAt = 0; // byte of the image where its directory record or File Entry lies
    bool byteOrdersDiffer = false;  // ISO 9660: its little- and big-endian copies disagree
};

struct DiscDirectory {
    bool read = false;        // the file system was found and its VIDEO_TS listed
    std::string problem;      // why not, when read is false
    uint32_t volumeSectors = 0;  // the volume size its descriptors give
    std::vector<DiscFileRecord> files;
};

}  // namespace lumivale
