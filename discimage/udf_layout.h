#pragma once
// UDF 1.02 (ECMA-167) descriptors as laid out on disc: byte offsets of each
// field, named after the standard, with the sizes beside them. All values are
// little-endian.

#include <cstddef>
#include <cstdint>

namespace lumivale::udf {

inline constexpr size_t kSectorSize = 2048;

// Tag identifiers.
inline constexpr uint16_t TAG_PRIMARY_VD = 1;
inline constexpr uint16_t TAG_ANCHOR_VDP = 2;
inline constexpr uint16_t TAG_IMPLEMENTATION_USE_VD = 4;
inline constexpr uint16_t TAG_PARTITION_D = 5;
inline constexpr uint16_t TAG_LOGICAL_VD = 6;
inline constexpr uint16_t TAG_UNALLOCATED_SPACE_D = 7;
inline constexpr uint16_t TAG_TERMINATING_D = 8;
inline constexpr uint16_t TAG_LOGICAL_VOLUME_INTEGRITY_D = 9;
inline constexpr uint16_t TAG_FILE_SET_D = 256;
inline constexpr uint16_t TAG_FILE_IDENTIFIER_D = 257;
inline constexpr uint16_t TAG_FILE_ENTRY = 261;

// descriptor_tag (16 bytes)
namespace TAG {
inline constexpr size_t TAG_IDENTIFIER = 0;        // Uint16
inline constexpr size_t DESCRIPTOR_VERSION = 2;    // Uint16
inline constexpr size_t TAG_CHECKSUM = 4;          // Uint8
inline constexpr size_t TAG_SERIAL_NUMBER = 6;     // Uint16
inline constexpr size_t DESCRIPTOR_CRC = 8;        // Uint16
inline constexpr size_t DESCRIPTOR_CRC_LENGTH = 10;  // Uint16
inline constexpr size_t TAG_LOCATION = 12;         // Uint32
inline constexpr size_t SIZE = 16;
}  // namespace TAG

// timestamp (12 bytes)
namespace TIMESTAMP {
inline constexpr size_t TYPE_AND_TIMEZONE = 0;  // Uint16
inline constexpr size_t YEAR = 2;               // Int16
inline constexpr size_t MONTH = 4;
inline constexpr size_t DAY = 5;
inline constexpr size_t HOUR = 6;
inline constexpr size_t MINUTE = 7;
inline constexpr size_t SECOND = 8;
inline constexpr size_t CENTISECONDS = 9;
inline constexpr size_t HUNDREDS_OF_MICROSECONDS = 10;
inline constexpr size_t MICROSECONDS = 11;
inline constexpr size_t SIZE = 12;
}  // namespace TIMESTAMP

// regid (32 bytes): flags, 23 identifier bytes, 8 suffix bytes.
namespace REGID {
inline constexpr size_t FLAGS = 0;
inline constexpr size_t IDENTIFIER = 1;
inline constexpr size_t IDENTIFIER_SIZE = 23;
inline constexpr size_t IDENTIFIER_SUFFIX = 24;
inline constexpr size_t SIZE = 32;
}  // namespace REGID

// charspec (64 bytes)
namespace CHARSPEC {
inline constexpr size_t CHARACTER_SET_TYPE = 0;
inline constexpr size_t CHARACTER_SET_INFO = 1;
inline constexpr size_t SIZE = 64;
}  // namespace CHARSPEC

// extent_ad (8), short_ad (8), long_ad (16)
namespace EXTENT_AD {
inline constexpr size_t EXTENT_LENGTH = 0;
inline constexpr size_t EXTENT_LOCATION = 4;
inline constexpr size_t SIZE = 8;
}  // namespace EXTENT_AD
namespace SHORT_AD {
inline constexpr size_t EXTENT_LENGTH = 0;  // top two bits: extent type
inline constexpr size_t EXTENT_POSITION = 4;
inline constexpr size_t SIZE = 8;
inline constexpr uint32_t MAX_LENGTH = 0x3FFFF800;  // 30-bit length, whole blocks
}  // namespace SHORT_AD
namespace LONG_AD {
inline constexpr size_t EXTENT_LENGTH = 0;
inline constexpr size_t LOGICAL_BLOCK_NUMBER = 4;
inline constexpr size_t PARTITION_REFERENCE_NUMBER = 8;
inline constexpr size_t IMPLEMENTATION_USE = 10;  // UDF: flags (2), UDFUniqueID (4)
inline constexpr size_t UDF_UNIQUE_ID = 12;
inline constexpr size_t SIZE = 16;
}  // namespace LONG_AD

// Volume structure descriptors (ISO 9660 style, sectors 18-20).
namespace VSD {
inline constexpr size_t STRUCTURE_TYPE = 0;
inline constexpr size_t STANDARD_IDENTIFIER = 1;  // 5 bytes
inline constexpr size_t STRUCTURE_VERSION = 6;
}  // namespace VSD

// Anchor Volume Descriptor Pointer
namespace AVDP {
inline constexpr size_t MAIN_VDS_EXTENT = 16;     // extent_ad
inline constexpr size_t RESERVE_VDS_EXTENT = 24;  // extent_ad
inline constexpr size_t SIZE = 512;
inline constexpr uint16_t CRC_LENGTH = 496;
}  // namespace AVDP

// Primary Volume Descriptor
namespace PVD {
inline constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
inline constexpr size_t PRIMARY_VOLUME_DESCRIPTOR_NUMBER = 20;
inline constexpr size_t VOLUME_IDENTIFIER = 24;  // dstring[32]
inline constexpr size_t VOLUME_IDENTIFIER_SIZE = 32;
inline constexpr size_t VOLUME_SEQUENCE_NUMBER = 56;
inline constexpr size_t MAXIMUM_VOLUME_SEQUENCE_NUMBER = 58;
inline constexpr size_t INTERCHANGE_LEVEL = 60;
inline constexpr size_t MAXIMUM_INTERCHANGE_LEVEL = 62;
inline constexpr size_t CHARACTER_SET_LIST = 64;
inline constexpr size_t MAXIMUM_CHARACTER_SET_LIST = 68;
inline constexpr size_t VOLUME_SET_IDENTIFIER = 72;  // dstring[128]
inline constexpr size_t VOLUME_SET_IDENTIFIER_SIZE = 128;
inline constexpr size_t DESCRIPTOR_CHARACTER_SET = 200;   // charspec
inline constexpr size_t EXPLANATORY_CHARACTER_SET = 264;  // charspec
inline constexpr size_t VOLUME_ABSTRACT = 328;
inline constexpr size_t VOLUME_COPYRIGHT_NOTICE = 336;
inline constexpr size_t APPLICATION_IDENTIFIER = 344;  // regid
inline constexpr size_t RECORDING_DATE_AND_TIME = 376;  // timestamp
inline constexpr size_t IMPLEMENTATION_IDENTIFIER = 388;  // regid
inline constexpr size_t IMPLEMENTATION_USE = 420;
inline constexpr size_t PREDECESSOR_VDS_LOCATION = 484;
inline constexpr size_t FLAGS = 488;
inline constexpr size_t SIZE = 512;
inline constexpr uint16_t CRC_LENGTH = 496;
}  // namespace PVD

// Implementation Use Volume Descriptor with the UDF LV Info contents.
namespace IUVD {
inline constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
inline constexpr size_t IMPLEMENTATION_IDENTIFIER = 20;  // regid "*UDF LV Info"
inline constexpr size_t LVI_CHARSET = 52;                // charspec
inline constexpr size_t LOGICAL_VOLUME_IDENTIFIER = 116;  // dstring[128]
inline constexpr size_t LOGICAL_VOLUME_IDENTIFIER_SIZE = 128;
inline constexpr size_t LV_INFO1 = 244;  // dstring[36]
inline constexpr size_t LV_INFO2 = 280;
inline constexpr size_t LV_INFO3 = 316;
inline constexpr size_t IMPLEMENTATION_ID = 352;  // regid
inline constexpr size_t IMPLEMENTATION_USE = 384;
inline constexpr size_t SIZE = 512;
inline constexpr uint16_t CRC_LENGTH = 496;
}  // namespace IUVD

// Partition Descriptor
namespace PD {
inline constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
inline constexpr size_t PARTITION_FLAGS = 20;
inline constexpr size_t PARTITION_NUMBER = 22;
inline constexpr size_t PARTITION_CONTENTS = 24;  // regid "+NSR02"
inline constexpr size_t PARTITION_CONTENTS_USE = 56;
inline constexpr size_t ACCESS_TYPE = 184;
inline constexpr size_t PARTITION_STARTING_LOCATION = 188;
inline constexpr size_t PARTITION_LENGTH = 192;
inline constexpr size_t IMPLEMENTATION_IDENTIFIER = 196;  // regid
inline constexpr size_t IMPLEMENTATION_USE = 228;
inline constexpr size_t SIZE = 512;
inline constexpr uint16_t CRC_LENGTH = 496;
}  // namespace PD

// Logical Volume Descriptor with one type 1 partition map.
namespace LVD {
inline constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
inline constexpr size_t DESCRIPTOR_CHARACTER_SET = 20;    // charspec
inline constexpr size_t LOGICAL_VOLUME_IDENTIFIER = 84;   // dstring[128]
inline constexpr size_t LOGICAL_VOLUME_IDENTIFIER_SIZE = 128;
inline constexpr size_t LOGICAL_BLOCK_SIZE = 212;
inline constexpr size_t DOMAIN_IDENTIFIER = 216;            // regid
inline constexpr size_t LOGICAL_VOLUME_CONTENTS_USE = 248;  // long_ad of the FSD
inline constexpr size_t MAP_TABLE_LENGTH = 264;
inline constexpr size_t NUMBER_OF_PARTITION_MAPS = 268;
inline constexpr size_t IMPLEMENTATION_IDENTIFIER = 272;  // regid
inline constexpr size_t IMPLEMENTATION_USE = 304;
inline constexpr size_t INTEGRITY_SEQUENCE_EXTENT = 432;  // extent_ad
inline constexpr size_t PARTITION_MAPS = 440;
// Type 1 partition map, relative to PARTITION_MAPS.
inline constexpr size_t PM_TYPE = 0;
inline constexpr size_t PM_LENGTH = 1;
inline constexpr size_t PM_VOLUME_SEQUENCE_NUMBER = 2;
inline constexpr size_t PM_PARTITION_NUMBER = 4;
inline constexpr size_t PM_SIZE = 6;
inline constexpr size_t SIZE = 446;
inline constexpr uint16_t CRC_LENGTH = 430;
}  // namespace LVD

// Unallocated Space Descriptor with no extents.
namespace USD {
inline constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
inline constexpr size_t NUMBER_OF_ALLOCATION_DESCRIPTORS = 20;
inline constexpr size_t SIZE = 24;
inline constexpr uint16_t CRC_LENGTH = 8;
}  // namespace USD

// Terminating Descriptor
namespace TD {
inline constexpr size_t SIZE = 512;
inline constexpr uint16_t CRC_LENGTH = 496;
}  // namespace TD

// Logical Volume Integrity Descriptor for one partition.
namespace LVID {
inline constexpr size_t RECORDING_DATE_AND_TIME = 16;  // timestamp
inline constexpr size_t INTEGRITY_TYPE = 28;
inline constexpr size_t NEXT_INTEGRITY_EXTENT = 32;         // extent_ad
inline constexpr size_t LOGICAL_VOLUME_CONTENTS_USE = 40;   // 32 bytes
inline constexpr size_t UNIQUE_ID = 40;                     // Uint64, UDF
inline constexpr size_t NUMBER_OF_PARTITIONS = 72;
inline constexpr size_t LENGTH_OF_IMPLEMENTATION_USE = 76;
inline constexpr size_t FREE_SPACE_TABLE = 80;
inline constexpr size_t SIZE_TABLE = 84;
inline constexpr size_t IMPLEMENTATION_USE = 88;
// UDF's implementation-use contents, relative to IMPLEMENTATION_USE.
inline constexpr size_t IU_IMPLEMENTATION_ID = 0;  // regid
inline constexpr size_t IU_NUMBER_OF_FILES = 32;
inline constexpr size_t IU_NUMBER_OF_DIRECTORIES = 36;
inline constexpr size_t IU_MIN_UDF_READ_REVISION = 40;
inline constexpr size_t IU_MIN_UDF_WRITE_REVISION = 42;
inline constexpr size_t IU_MAX_UDF_WRITE_REVISION = 44;
inline constexpr size_t IU_SIZE = 46;
inline constexpr size_t SIZE = 134;
inline constexpr uint16_t CRC_LENGTH = 118;
}  // namespace LVID

// File Set Descriptor
namespace FSD {
inline constexpr size_t RECORDING_DATE_AND_TIME = 16;
inline constexpr size_t INTERCHANGE_LEVEL = 28;
inline constexpr size_t MAXIMUM_INTERCHANGE_LEVEL = 30;
inline constexpr size_t CHARACTER_SET_LIST = 32;
inline constexpr size_t MAXIMUM_CHARACTER_SET_LIST = 36;
inline constexpr size_t FILE_SET_NUMBER = 40;
inline constexpr size_t FILE_SET_DESCRIPTOR_NUMBER = 44;
inline constexpr size_t LOGICAL_VOLUME_IDENTIFIER_CHARACTER_SET = 48;  // charspec
inline constexpr size_t LOGICAL_VOLUME_IDENTIFIER = 112;  // dstring[128]
inline constexpr size_t LOGICAL_VOLUME_IDENTIFIER_SIZE = 128;
inline constexpr size_t FILE_SET_CHARACTER_SET = 240;  // charspec
inline constexpr size_t FILE_SET_IDENTIFIER = 304;     // dstring[32]
inline constexpr size_t FILE_SET_IDENTIFIER_SIZE = 32;
inline constexpr size_t COPYRIGHT_FILE_IDENTIFIER = 336;
inline constexpr size_t ABSTRACT_FILE_IDENTIFIER = 368;
inline constexpr size_t ROOT_DIRECTORY_ICB = 400;  // long_ad
inline constexpr size_t DOMAIN_IDENTIFIER = 416;   // regid
inline constexpr size_t NEXT_EXTENT = 448;
inline constexpr size_t SIZE = 512;
inline constexpr uint16_t CRC_LENGTH = 496;
}  // namespace FSD

// File Entry with short allocation descriptors after the fixed part.
namespace FE {
inline constexpr size_t ICB_TAG = 16;  // icbtag, 20 bytes
inline constexpr size_t PRIOR_RECORDED_NUMBER_OF_DIRECT_ENTRIES = 16;
inline constexpr size_t STRATEGY_TYPE = 20;
inline constexpr size_t STRATEGY_PARAMETER = 22;
inline constexpr size_t MAXIMUM_NUMBER_OF_ENTRIES = 24;
inline constexpr size_t FILE_TYPE = 27;
inline constexpr size_t PARENT_ICB_LOCATION = 28;
inline constexpr size_t ICB_FLAGS = 34;
inline constexpr size_t UID = 36;
inline constexpr size_t GID = 40;
inline constexpr size_t PERMISSIONS = 44;
inline constexpr size_t FILE_LINK_COUNT = 48;
inline constexpr size_t RECORD_FORMAT = 50;
inline constexpr size_t RECORD_DISPLAY_ATTRIBUTES = 51;
inline constexpr size_t RECORD_LENGTH = 52;
inline constexpr size_t INFORMATION_LENGTH = 56;     // Uint64
inline constexpr size_t LOGICAL_BLOCKS_RECORDED = 64;  // Uint64
inline constexpr size_t ACCESS_TIME = 72;
inline constexpr size_t MODIFICATION_TIME = 84;
inline constexpr size_t ATTRIBUTE_TIME = 96;
inline constexpr size_t CHECKPOINT = 108;
inline constexpr size_t EXTENDED_ATTRIBUTE_ICB = 112;  // long_ad
inline constexpr size_t IMPLEMENTATION_IDENTIFIER = 128;  // regid
inline constexpr size_t UNIQUE_ID = 160;  // Uint64
inline constexpr size_t LENGTH_OF_EXTENDED_ATTRIBUTES = 168;
inline constexpr size_t LENGTH_OF_ALLOCATION_DESCRIPTORS = 172;
inline constexpr size_t ALLOCATION_DESCRIPTORS = 176;
inline constexpr size_t FIXED_SIZE = 176;
inline constexpr uint8_t FILE_TYPE_DIRECTORY = 4;
inline constexpr uint8_t FILE_TYPE_REGULAR = 5;
// Short allocation descriptors, non-relocatable, archive, contiguous.
inline constexpr uint16_t ICB_FLAGS_VALUE = 0x0230;
inline constexpr uint32_t PERMISSIONS_DIRECTORY = 0x14A5;
inline constexpr uint32_t PERMISSIONS_FILE = 0x1084;
}  // namespace FE

// File Identifier Descriptor
namespace FID {
inline constexpr size_t FILE_VERSION_NUMBER = 16;
inline constexpr size_t FILE_CHARACTERISTICS = 18;
inline constexpr size_t LENGTH_OF_FILE_IDENTIFIER = 19;
inline constexpr size_t ICB = 20;  // long_ad
inline constexpr size_t LENGTH_OF_IMPLEMENTATION_USE = 36;
inline constexpr size_t FILE_IDENTIFIER = 38;  // after an empty implementation use
inline constexpr uint8_t CHARACTERISTIC_DIRECTORY = 0x02;
inline constexpr uint8_t CHARACTERISTIC_PARENT = 0x08;
inline constexpr size_t PARENT_SIZE = 40;
inline constexpr size_t DIRECTORY_SIZE = 48;  // an 8-character directory name
inline constexpr size_t FILE_SIZE = 52;       // a 12-character file name
}  // namespace FID

// The fixed sector map of the image (sectors; partition block b = sector 257 + b).
namespace LAYOUT {
inline constexpr int32_t ISO_PVD = 16;
inline constexpr int32_t ISO_TERMINATOR = 17;
inline constexpr int32_t BEA01 = 18;
inline constexpr int32_t NSR02 = 19;
inline constexpr int32_t TEA01 = 20;
inline constexpr int32_t MAIN_VDS = 32;      // 32..37
inline constexpr int32_t RESERVE_VDS = 48;   // 48..53
inline constexpr int32_t VDS_LENGTH = 6;
inline constexpr uint32_t VDS_EXTENT_LENGTH = 32768;
inline constexpr int32_t LVID = 64;
inline constexpr int32_t LVID_TERMINATOR = 65;
inline constexpr uint32_t INTEGRITY_EXTENT_LENGTH = 4096;
inline constexpr int32_t ISO_PATH_TABLE_L = 70;
inline constexpr int32_t ISO_PATH_TABLE_M = 71;
inline constexpr int32_t ISO_ROOT = 80;
inline constexpr int32_t ISO_AUDIO_TS = 81;
inline constexpr int32_t ISO_VIDEO_TS = 82;   // 82..111
inline constexpr int32_t ISO_VIDEO_TS_SECTORS = 30;
inline constexpr int32_t ANCHOR = 256;
inline constexpr int32_t PARTITION_START = 257;
// Partition blocks.
inline constexpr uint32_t FSD_BLOCK = 0;
inline constexpr uint32_t FSD_TERMINATOR_BLOCK = 1;
inline constexpr uint32_t ROOT_FE_BLOCK = 2;
inline constexpr uint32_t ROOT_FID_BLOCK = 3;
inline constexpr uint32_t AUDIO_TS_FE_BLOCK = 4;
inline constexpr uint32_t AUDIO_TS_FID_BLOCK = 5;
inline constexpr uint32_t VIDEO_TS_FE_BLOCK = 6;
inline constexpr uint32_t VIDEO_TS_FID_BLOCK = 7;  // 7..38
inline constexpr uint32_t VIDEO_TS_FID_BLOCKS = 32;
inline constexpr uint32_t FIRST_FILE_FE_BLOCK = 39;
inline constexpr int32_t FIRST_FILE_FE = 296;  // sector of block 39
// After the data end E: zero sectors E..E+480, anchors E+481..E+511.
inline constexpr int32_t TAIL_ZERO_SECTORS = 481;
inline constexpr int32_t TAIL_SECTORS = 512;
}  // namespace LAYOUT

}  // namespace lumivale::udf
