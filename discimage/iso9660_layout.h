#pragma once
// ISO 9660 (ECMA-119) structures of the bridge image: byte offsets named
// after the standard. "Both" fields hold the little-endian copy first.

#include <cstddef>
#include <cstdint>

namespace lumivale::iso9660 {

// Primary Volume Descriptor (one sector)
namespace PVD {
inline constexpr size_t VOLUME_DESCRIPTOR_TYPE = 0;
inline constexpr size_t STANDARD_IDENTIFIER = 1;  // "CD001"
inline constexpr size_t VOLUME_DESCRIPTOR_VERSION = 6;
inline constexpr size_t SYSTEM_IDENTIFIER = 8;    // a-chars[32]
inline constexpr size_t VOLUME_IDENTIFIER = 40;   // d-chars[32]
inline constexpr size_t VOLUME_SPACE_SIZE = 80;   // both 32
inline constexpr size_t VOLUME_SET_SIZE = 120;    // both 16
inline constexpr size_t VOLUME_SEQUENCE_NUMBER = 124;  // both 16
inline constexpr size_t LOGICAL_BLOCK_SIZE = 128;      // both 16
inline constexpr size_t PATH_TABLE_SIZE = 132;         // both 32
inline constexpr size_t TYPE_L_PATH_TABLE = 140;       // LE 32
inline constexpr size_t OPTIONAL_TYPE_L_PATH_TABLE = 144;
inline constexpr size_t TYPE_M_PATH_TABLE = 148;       // BE 32
inline constexpr size_t OPTIONAL_TYPE_M_PATH_TABLE = 152;
inline constexpr size_t ROOT_DIRECTORY_RECORD = 156;   // 34 bytes
inline constexpr size_t VOLUME_SET_IDENTIFIER = 190;   // [128]
inline constexpr size_t PUBLISHER_IDENTIFIER = 318;    // [128]
inline constexpr size_t DATA_PREPARER_IDENTIFIER = 446;  // [128]
inline constexpr size_t APPLICATION_IDENTIFIER = 574;    // [128]
inline constexpr size_t COPYRIGHT_FILE_IDENTIFIER = 702;  // [37]
inline constexpr size_t ABSTRACT_FILE_IDENTIFIER = 739;   // [37]
inline constexpr size_t BIBLIOGRAPHIC_FILE_IDENTIFIER = 776;  // [37]
inline constexpr size_t VOLUME_CREATION_DATE = 813;      // dec-datetime[17]
inline constexpr size_t VOLUME_MODIFICATION_DATE = 830;
inline constexpr size_t VOLUME_EXPIRATION_DATE = 847;
inline constexpr size_t VOLUME_EFFECTIVE_DATE = 864;
inline constexpr size_t FILE_STRUCTURE_VERSION = 881;
inline constexpr size_t IDENTIFIER_SIZE = 32;
inline constexpr size_t LONG_IDENTIFIER_SIZE = 128;
inline constexpr size_t FILE_IDENTIFIER_SIZE = 37;
inline constexpr size_t DEC_DATETIME_SIZE = 17;
}  // namespace PVD

// Volume Descriptor Set Terminator
inline constexpr uint8_t VD_TYPE_PRIMARY = 1;
inline constexpr uint8_t VD_TYPE_TERMINATOR = 255;

// Directory Record
namespace DR {
inline constexpr size_t LENGTH_OF_DIRECTORY_RECORD = 0;
inline constexpr size_t EXTENDED_ATTRIBUTE_RECORD_LENGTH = 1;
inline constexpr size_t LOCATION_OF_EXTENT = 2;  // both 32
inline constexpr size_t DATA_LENGTH = 10;        // both 32
inline constexpr size_t RECORDING_DATE_AND_TIME = 18;  // 7 bytes
inline constexpr size_t FILE_FLAGS = 25;
inline constexpr size_t FILE_UNIT_SIZE = 26;
inline constexpr size_t INTERLEAVE_GAP_SIZE = 27;
inline constexpr size_t VOLUME_SEQUENCE_NUMBER = 28;  // both 16
inline constexpr size_t LENGTH_OF_FILE_IDENTIFIER = 32;
inline constexpr size_t FILE_IDENTIFIER = 33;
inline constexpr uint8_t FLAG_DIRECTORY = 2;
inline constexpr size_t SELF_SIZE = 34;
}  // namespace DR

// Path Table Record
namespace PTR {
inline constexpr size_t LENGTH_OF_DIRECTORY_IDENTIFIER = 0;
inline constexpr size_t EXTENDED_ATTRIBUTE_RECORD_LENGTH = 1;
inline constexpr size_t LOCATION_OF_EXTENT = 2;     // 32, L or M order
inline constexpr size_t PARENT_DIRECTORY_NUMBER = 6;  // 16, L or M order
inline constexpr size_t DIRECTORY_IDENTIFIER = 8;
}  // namespace PTR

inline constexpr uint32_t PATH_TABLE_SIZE = 42;

}  // namespace lumivale::iso9660
