#pragma once
// Writers for the UDF and ISO 9660 descriptors of the bridge image: tags with
// their CRC and checksum, timestamps, identifiers, File Entries, File
// Identifier Descriptors and ISO 9660 records.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace lumivale::udf {

// A moment as both file systems record it, with its offset from UTC.
struct DiscTime {
    int year, month, day, hour, minute, second;
    int utcOffsetMinutes;
};

// The offset the fixed template times carry (type-and-time-zone 0x1E20).
inline constexpr int kTemplateTimezone = -480;
inline constexpr uint16_t kUdfRevision = 0x0102;
// Length-byte limits of the label fields: the short d-strings and the
// Logical Volume Descriptor's identifier.
inline constexpr size_t kShortLabelLength = 30;
inline constexpr size_t kLongLabelLength = 64;

DiscTime LocalDiscTime(std::time_t t);

// CRC-16 (polynomial 0x1021, initial value 0, not reflected).
uint16_t Crc16(const uint8_t* data, size_t length);

// Writes a descriptor tag: identifier, version 2, serial 0, CRC over the
// `crcLength` bytes after the tag, then the checksum.
void PutTag(uint8_t* d, uint16_t identifier, uint32_t location, uint16_t crcLength);
// Changes the tag location and recomputes the checksum (the CRC does not cover it).
void SetTagLocation(uint8_t* d, uint32_t location);
uint8_t TagChecksum(const uint8_t* d);

void PutTimestamp(uint8_t* p, const DiscTime& t);
void PutRegid(uint8_t* p, uint8_t flags, const char* identifier, const uint8_t* suffix, size_t suffixLength);
// A UDF entity identifier with the UDF revision (0x0102) as its suffix, and
// the domain flags byte after it when `domain` is set.
void PutUdfRegid(uint8_t* p, const char* identifier, bool domain);
void PutDomainId(uint8_t* p);
void PutImplementationId(uint8_t* p, const char* id13);
void PutOstaCharspec(uint8_t* p);
// A d-string of 8-bit characters: compression identifier 8, the text, and the
// used length (compression byte included) in the last byte, at most
// `maxLengthByte`. An empty text leaves the field all zero.
void PutDString(uint8_t* p, size_t fieldSize, const std::string& text, size_t maxLengthByte);

// The parts of a File Entry that do not depend on its file.
void PutFileEntryFixed(uint8_t* fe, uint8_t fileType, uint32_t permissions, uint16_t linkCount);
// The per-file parts: times, lengths, unique ID and `count` short allocation
// descriptors {length, block}; then the tag.
void PutFileEntryExtents(uint8_t* fe, uint32_t location, const DiscTime& t, uint64_t informationLength,
                         uint64_t logicalBlocks, uint64_t uniqueId, const uint32_t (*extents)[2], int count);

// A File Identifier Descriptor of `size` bytes naming `name` (8-bit text).
void PutFid(uint8_t* p, size_t size, uint32_t location, uint8_t characteristics, const std::string& name,
            uint32_t icbBlock, uint32_t uniqueId);
// The parent entry that opens every directory (the root is the parent of all).
void PutParentFid(uint8_t* p, uint32_t location);

// Type, five identifier characters, version 1.
void PutStructureDescriptor(uint8_t* p, uint8_t type, const char* identifier);

// ISO 9660 side.
void PutIsoPrimaryVolumeDescriptor(uint8_t* p, uint32_t volumeSpaceSize, const DiscTime& t);
void PutIsoPathTable(uint8_t* p, bool bigEndian);
// A directory record; returns its length.
size_t PutIsoRecord(uint8_t* p, const std::string& identifier, uint32_t extent, uint64_t dataLength,
                    bool directory, const DiscTime& t);

}  // namespace lumivale::udf
