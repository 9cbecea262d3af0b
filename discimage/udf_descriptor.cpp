/*
 * Builds UDF and ISO 9660 structures byte by byte in buffers the caller owns. Small field writers
 * (padded text, timestamps, regids, d-strings) feed the descriptor writers. PutTag closes each UDF
 * descriptor: it computes the CRC over the body, then the checksum over the tag. Several writers
 * set only their own fields, so they expect a buffer the caller has already zeroed.
 */
#include "discimage/udf_descriptor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/byte_io.h"
#include "discimage/iso9660_layout.h"
#include "discimage/udf_layout.h"

namespace lumivale::udf {

namespace {

// Table for a most-significant-bit-first CRC: entry i is i shifted into the high byte, then run
// through eight shift-and-xor steps with 0x1021.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = uint16_t(crc);
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

void PutSpaces(uint8_t* p, size_t n) { std::memset(p, ' ', n); }

// Spaces the whole field, then copies as much of the text as fits, so a longer text is cut at n
// bytes.
void PutPadded(uint8_t* p, size_t n, const char* text) {
    PutSpaces(p, n);
    std::memcpy(p, text, std::min(n, std::strlen(text)));
}

// Writes sixteen ASCII digits from year to second, with the hundredths always 00, then one signed
// byte holding the UTC offset in 15-minute units. For example, -480 / 15 = -32 is stored as 0xE0.
// year % 10000 keeps the year to four digits.
void PutDecDateTime(uint8_t* p, const DiscTime& t) {
    char text[24];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", t.year % 10000, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::memcpy(p, text, 16);
    p[16] = uint8_t(int8_t(t.utcOffsetMinutes / 15));
}

}  // namespace

DiscTime LocalDiscTime(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // A leap second (tm_sec 60) becomes 59 to keep the second in range. tm_gmtoff is in seconds,
    // so dividing by 60 gives minutes.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59),
            int(tm.tm_gmtoff / 60)};
}

uint16_t Crc16(const uint8_t* data, size_t length) {
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = uint16_t(crc << 8) ^ kCrcTable[uint8_t(crc >> 8) ^ data[i]];
    return crc;
}

uint8_t TagChecksum(const uint8_t* d) {
    uint32_t sum = 0;
    // Sum of every tag byte except the checksum itself, kept to its low 8 bits.
    for (size_t i = 0; i < TAG::SIZE; ++i)
        if (i != TAG::TAG_CHECKSUM) sum += d[i];
    return uint8_t(sum);
}

// The descriptor body must be complete before this call, since the CRC covers it. The checksum
// goes last because it covers the other tag bytes, location included.
void PutTag(uint8_t* d, uint16_t identifier, uint32_t location, uint16_t crcLength) {
    PutLE16(d, TAG::TAG_IDENTIFIER, identifier);
    PutLE16(d, TAG::DESCRIPTOR_VERSION, 2);
    d[5] = 0;
    PutLE16(d, TAG::TAG_SERIAL_NUMBER, 0);
    PutLE16(d, TAG::DESCRIPTOR_CRC_LENGTH, crcLength);
    PutLE16(d, TAG::DESCRIPTOR_CRC, Crc16(d + TAG::SIZE, crcLength));
    PutLE32(d, TAG::TAG_LOCATION, location);
    d[TAG::TAG_CHECKSUM] = TagChecksum(d);
}

void SetTagLocation(uint8_t* d, uint32_t location) {
    PutLE32(d, TAG::TAG_LOCATION, location);
    d[TAG::TAG_CHECKSUM] = TagChecksum(d);
}

// With utcOffsetMinutes -480 the masked offset is 0xE20 and the field is 0x1E20, the value named
// for kTemplateTimezone. The fractions of a second are always zero.
void PutTimestamp(uint8_t* p, const DiscTime& t) {
    // Type 1 (local time) with a signed 12-bit offset in minutes.
    PutLE16(p, TIMESTAMP::TYPE_AND_TIMEZONE, 0x1000u | (uint32_t(t.utcOffsetMinutes) & 0x0FFFu));
    PutLE16(p, TIMESTAMP::YEAR, uint32_t(t.year));
    p[TIMESTAMP::MONTH] = uint8_t(t.month);
    p[TIMESTAMP::DAY] = uint8_t(t.day);
    p[TIMESTAMP::HOUR] = uint8_t(t.hour);
    p[TIMESTAMP::MINUTE] = uint8_t(t.minute);
    p[TIMESTAMP::SECOND] = uint8_t(t.second);
    p[TIMESTAMP::CENTISECONDS] = 0;
    p[TIMESTAMP::HUNDREDS_OF_MICROSECONDS] = 0;
    p[TIMESTAMP::MICROSECONDS] = 0;
}

// Zeroes the whole regid first, so a short identifier or suffix leaves zeros after it. The
// identifier is cut at IDENTIFIER_SIZE and the suffix at 8 bytes.
void PutRegid(uint8_t* p, uint8_t flags, const char* identifier, const uint8_t* suffix, size_t suffixLength) {
    std::memset(p, 0, REGID::SIZE);
    p[REGID::FLAGS] = flags;
    std::memcpy(p + REGID::IDENTIFIER, identifier, std::min(REGID::IDENTIFIER_SIZE, std::strlen(identifier)));
    if (suffix) std::memcpy(p + REGID::IDENTIFIER_SUFFIX, suffix, std::min<size_t>(suffixLength, 8));
}

void PutUdfRegid(uint8_t* p, const char* identifier, bool domain) {
    // The revision goes little-endian into the first two suffix bytes. The third byte, 0x03, is
    // copied only for a domain identifier.
    const uint8_t suffix[3] = {uint8_t(kUdfRevision & 0xFF), uint8_t(kUdfRevision >> 8), 0x03};
    PutRegid(p, 0, identifier, suffix, domain ? 3 : 2);
}

void PutDomainId(uint8_t* p) { PutUdfRegid(p, "*OSTA UDF Compliant", true); }

// Always copies exactly 13 bytes from id13, so the caller must pass at least that many; flags and
// suffix stay zero.
void PutImplementationId(uint8_t* p, const char* id13) {
    std::memset(p, 0, REGID::SIZE);
    std::memcpy(p + REGID::IDENTIFIER, id13, 13);
}

void PutOstaCharspec(uint8_t* p) {
    std::memset(p, 0, CHARSPEC::SIZE);
    p[CHARSPEC::CHARACTER_SET_TYPE] = 0;
    std::memcpy(p + CHARSPEC::CHARACTER_SET_INFO, "OSTA Compressed Unicode", 23);
}

void PutDString(uint8_t* p, size_t fieldSize, const std::string& text, size_t maxLengthByte) {
    std::memset(p, 0, fieldSize);
    if (text.empty()) return;
    // The length byte counts the compression byte too, and is capped by maxLengthByte and by the
    // field less its last byte. For example, "MYDISC" in a 32-byte field with cap 30 gives 7,
    // storing six characters. A 40-character text gives 30, keeping 29 characters.
    const size_t lengthByte = std::min({text.size() + 1, maxLengthByte, fieldSize - 1});
    p[0] = 8;
    // Only the counted characters are stored: the rest of a d-string is zero.
    std::memcpy(p + 1, text.data(), lengthByte - 1);
    p[fieldSize - 1] = uint8_t(lengthByte);
}

// Writes fields only and leaves the tag alone. PutFileEntryExtents must follow, since its tag CRC
// covers these bytes.
void PutFileEntryFixed(uint8_t* fe, uint8_t fileType, uint32_t permissions, uint16_t linkCount) {
    PutLE16(fe, FE::STRATEGY_TYPE, 4);
    PutLE16(fe, FE::MAXIMUM_NUMBER_OF_ENTRIES, 1);
    fe[FE::FILE_TYPE] = fileType;
    PutLE16(fe, FE::ICB_FLAGS, FE::ICB_FLAGS_VALUE);
    PutLE32(fe, FE::UID, 0xFFFFFFFFu);
    PutLE32(fe, FE::GID, 0xFFFFFFFFu);
    PutLE32(fe, FE::PERMISSIONS, permissions);
    PutLE16(fe, FE::FILE_LINK_COUNT, linkCount);
    PutLE32(fe, FE::CHECKPOINT, 1);
    PutLE32(fe, FE::LENGTH_OF_EXTENDED_ATTRIBUTES, 0);
}

// Each extents[i] is {length in bytes, block}. A count of 0 writes no allocation descriptors.
void PutFileEntryExtents(uint8_t* fe, uint32_t location, const DiscTime& t, uint64_t informationLength,
                         uint64_t logicalBlocks, uint64_t uniqueId, const uint32_t (*extents)[2], int count) {
    PutLE64(fe, FE::INFORMATION_LENGTH, informationLength);
    PutLE64(fe, FE::LOGICAL_BLOCKS_RECORDED, logicalBlocks);
    PutTimestamp(fe + FE::ACCESS_TIME, t);
    PutTimestamp(fe + FE::MODIFICATION_TIME, t);
    PutTimestamp(fe + FE::ATTRIBUTE_TIME, t);
    PutLE64(fe, FE::UNIQUE_ID, uniqueId);
    const size_t adLength = SHORT_AD::SIZE * size_t(count);
    PutLE32(fe, FE::LENGTH_OF_ALLOCATION_DESCRIPTORS, uint32_t(adLength));
    for (int i = 0; i < count; ++i) {
        uint8_t* ad = fe + FE::ALLOCATION_DESCRIPTORS + SHORT_AD::SIZE * size_t(i);
        PutLE32(ad, SHORT_AD::EXTENT_LENGTH, extents[i][0]);
        PutLE32(ad, SHORT_AD::EXTENT_POSITION, extents[i][1]);
    }
    // The CRC covers the fixed part after the tag plus the allocation descriptors actually
    // written, so it grows by SHORT_AD::SIZE per extent.
    PutTag(fe, TAG_FILE_ENTRY, location, uint16_t(FE::FIXED_SIZE - TAG::SIZE + adLength));
}

void PutFid(uint8_t* p, size_t size, uint32_t location, uint8_t characteristics, const std::string& name,
            uint32_t icbBlock, uint32_t uniqueId) {
    // Zeroing first makes any space after the name zero, since the size the caller gives may
    // exceed what the name needs.
    std::memset(p, 0, size);
    PutLE16(p, FID::FILE_VERSION_NUMBER, 1);
    p[FID::FILE_CHARACTERISTICS] = characteristics;
    // A named entry counts its compression byte 8 plus its characters, so "AUDIO_TS" gives 9. The
    // parent entry has no identifier.
    p[FID::LENGTH_OF_FILE_IDENTIFIER] = uint8_t(name.empty() ? 0 : name.size() + 1);
    PutLE32(p, FID::ICB + LONG_AD::EXTENT_LENGTH, uint32_t(kSectorSize));
    PutLE32(p, FID::ICB + LONG_AD::LOGICAL_BLOCK_NUMBER, icbBlock);
    PutLE32(p, FID::ICB + LONG_AD::UDF_UNIQUE_ID, uniqueId);
    PutLE16(p, FID::LENGTH_OF_IMPLEMENTATION_USE, 0);
    if (!name.empty()) {
        p[FID::FILE_IDENTIFIER] = 8;
        std::memcpy(p + FID::FILE_IDENTIFIER + 1, name.data(), name.size());
    }
    PutTag(p, TAG_FILE_IDENTIFIER_D, location, uint16_t(size - TAG::SIZE));
}

// Has no name and unique ID 0, and is written alike for the root and both subdirectories.
void PutParentFid(uint8_t* p, uint32_t location) {
    PutFid(p, FID::PARENT_SIZE, location, FID::CHARACTERISTIC_DIRECTORY | FID::CHARACTERISTIC_PARENT, {},
           LAYOUT::ROOT_FE_BLOCK, 0);
}

// Writes only these bytes; the rest of the sector keeps whatever the caller left there.
void PutStructureDescriptor(uint8_t* p, uint8_t type, const char* identifier) {
    p[VSD::STRUCTURE_TYPE] = type;
    std::memcpy(p + VSD::STANDARD_IDENTIFIER, identifier, 5);
    p[VSD::STRUCTURE_VERSION] = 1;
}

void PutIsoPrimaryVolumeDescriptor(uint8_t* p, uint32_t volumeSpaceSize, const DiscTime& t) {
    namespace IPVD = iso9660::PVD;
    std::memset(p, 0, kSectorSize);
    PutStructureDescriptor(p, iso9660::VD_TYPE_PRIMARY, "CD001");
    PutSpaces(p + IPVD::SYSTEM_IDENTIFIER, IPVD::IDENTIFIER_SIZE);
    PutPadded(p + IPVD::VOLUME_IDENTIFIER, IPVD::IDENTIFIER_SIZE, "LUMIVALE");
    PutBoth32(p, IPVD::VOLUME_SPACE_SIZE, volumeSpaceSize);
    PutBoth16(p, IPVD::VOLUME_SET_SIZE, 1);
    PutBoth16(p, IPVD::VOLUME_SEQUENCE_NUMBER, 1);
    PutBoth16(p, IPVD::LOGICAL_BLOCK_SIZE, uint32_t(kSectorSize));
    PutBoth32(p, IPVD::PATH_TABLE_SIZE, iso9660::PATH_TABLE_SIZE);
    PutLE32(p, IPVD::TYPE_L_PATH_TABLE, LAYOUT::ISO_PATH_TABLE_L);
    PutLE32(p, IPVD::OPTIONAL_TYPE_L_PATH_TABLE, 0);
    PutBE32(p, IPVD::TYPE_M_PATH_TABLE, LAYOUT::ISO_PATH_TABLE_M);
    PutBE32(p, IPVD::OPTIONAL_TYPE_M_PATH_TABLE, 0);
    PutIsoRecord(p + IPVD::ROOT_DIRECTORY_RECORD, std::string(1, '\0'), LAYOUT::ISO_ROOT, kSectorSize, true, t);
    PutSpaces(p + IPVD::VOLUME_SET_IDENTIFIER, IPVD::LONG_IDENTIFIER_SIZE);
    PutSpaces(p + IPVD::PUBLISHER_IDENTIFIER, IPVD::LONG_IDENTIFIER_SIZE);
    PutSpaces(p + IPVD::DATA_PREPARER_IDENTIFIER, IPVD::LONG_IDENTIFIER_SIZE);
    PutPadded(p + IPVD::APPLICATION_IDENTIFIER, IPVD::LONG_IDENTIFIER_SIZE, "LUMIVALE");
    PutSpaces(p + IPVD::COPYRIGHT_FILE_IDENTIFIER, IPVD::FILE_IDENTIFIER_SIZE);
    PutSpaces(p + IPVD::ABSTRACT_FILE_IDENTIFIER, IPVD::FILE_IDENTIFIER_SIZE);
    PutSpaces(p + IPVD::BIBLIOGRAPHIC_FILE_IDENTIFIER, IPVD::FILE_IDENTIFIER_SIZE);
    PutDecDateTime(p + IPVD::VOLUME_CREATION_DATE, t);
    PutDecDateTime(p + IPVD::VOLUME_MODIFICATION_DATE, t);
    std::memset(p + IPVD::VOLUME_EXPIRATION_DATE, '0', 16);
    p[IPVD::VOLUME_EXPIRATION_DATE + 16] = 0;
    PutDecDateTime(p + IPVD::VOLUME_EFFECTIVE_DATE, t);
    p[IPVD::FILE_STRUCTURE_VERSION] = 1;
}

// Writes three entries (root, AUDIO_TS and VIDEO_TS), each naming directory 1, the root, as its
// parent. The byte order of the numeric fields follows bigEndian.
void PutIsoPathTable(uint8_t* p, bool bigEndian) {
    namespace PTR = iso9660::PTR;
    struct Entry {
        const char* name;
        uint32_t extent;
    };
    const Entry entries[] = {{"", uint32_t(LAYOUT::ISO_ROOT)},
                             {"AUDIO_TS", uint32_t(LAYOUT::ISO_AUDIO_TS)},
                             {"VIDEO_TS", uint32_t(LAYOUT::ISO_VIDEO_TS)}};
    size_t pos = 0;
    for (const Entry& e : entries) {
        const size_t len = std::max<size_t>(1, std::strlen(e.name));  // the root's identifier is one zero byte
        p[pos + PTR::LENGTH_OF_DIRECTORY_IDENTIFIER] = uint8_t(len);
        p[pos + PTR::EXTENDED_ATTRIBUTE_RECORD_LENGTH] = 0;
        if (bigEndian) {
            PutBE32(p, pos + PTR::LOCATION_OF_EXTENT, e.extent);
            PutBE16(p, pos + PTR::PARENT_DIRECTORY_NUMBER, 1);
        } else {
            PutLE32(p, pos + PTR::LOCATION_OF_EXTENT, e.extent);
            PutLE16(p, pos + PTR::PARENT_DIRECTORY_NUMBER, 1);
        }
        // The root's empty name copies nothing, so its one identifier byte is never written and
        // relies on the sector being zeroed beforehand.
        std::memcpy(p + pos + PTR::DIRECTORY_IDENTIFIER, e.name, std::strlen(e.name));
        // Entries start at even offsets: the root (length 1) takes one pad byte and AUDIO_TS
        // (length 8) none.
        pos += PTR::DIRECTORY_IDENTIFIER + len + (len & 1);
    }
}

size_t PutIsoRecord(uint8_t* p, const std::string& identifier, uint32_t extent, uint64_t dataLength,
                    bool directory, const DiscTime& t) {
    namespace DR = iso9660::DR;
    const size_t idLength = identifier.size();
    // One pad byte follows an identifier of even length. "VIDEO_TS.IFO;1" (14 bytes) gets one; the
    // one-byte self and parent identifiers get none. Only the low 32 bits of dataLength are stored
    // below.
    const size_t length = DR::FILE_IDENTIFIER + idLength + ((idLength & 1) ? 0 : 1);
    std::memset(p, 0, length);
    p[DR::LENGTH_OF_DIRECTORY_RECORD] = uint8_t(length);
    p[DR::EXTENDED_ATTRIBUTE_RECORD_LENGTH] = 0;
    PutBoth32(p, DR::LOCATION_OF_EXTENT, extent);
    PutBoth32(p, DR::DATA_LENGTH, uint32_t(dataLength));
    uint8_t* date = p + DR::RECORDING_DATE_AND_TIME;
    date[0] = uint8_t(t.year - 1900);
    date[1] = uint8_t(t.month);
    date[2] = uint8_t(t.day);
    date[3] = uint8_t(t.hour);
    date[4] = uint8_t(t.minute);
    date[5] = uint8_t(t.second);
    date[6] = uint8_t(int8_t(t.utcOffsetMinutes / 15));
    p[DR::FILE_FLAGS] = directory ? DR::FLAG_DIRECTORY : 0;
    PutBoth16(p, DR::VOLUME_SEQUENCE_NUMBER, 1);
    p[DR::LENGTH_OF_FILE_IDENTIFIER] = uint8_t(idLength);
    std::memcpy(p + DR::FILE_IDENTIFIER, identifier.data(), idLength);
    return length;
}

}  // namespace lumivale::udf
