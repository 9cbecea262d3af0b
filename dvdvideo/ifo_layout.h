#pragma once
// The DVD-Video tables this system writes and reads, field by field, named
// after their DVD-Video fields: each with its offset and its width (Field),
// the attribute bytes by their bits (Bits). Values are big-endian.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/byte_io.h"

namespace lumivale {

// A field of a table: where it lies and, by its type, how wide it is (one,
// two or four bytes, big-endian on the disc). Put and Get take the width from
// the field, so a field is never written with the wrong one. A field still
// reads as its offset, for the tables that are laid out from it.
template <typename T>
struct Field {
    size_t offset;
    constexpr operator size_t() const { return offset; }
};
using Field8 = Field<uint8_t>;
using Field16 = Field<uint16_t>;
using Field32 = Field<uint32_t>;

template <typename T>
inline void Put(uint8_t* table, Field<T> f, uint32_t v) {
    if constexpr (sizeof(T) == 1)
        table[f.offset] = uint8_t(v);
    else if constexpr (sizeof(T) == 2)
        PutBE16(table, f.offset, v);
    else
        PutBE32(table, f.offset, v);
}
template <typename T>
inline T Get(const uint8_t* table, Field<T> f) {
    if constexpr (sizeof(T) == 1)
        return table[f.offset];
    else if constexpr (sizeof(T) == 2)
        return T(GetBE16(table, f.offset));
    else
        return GetBE32(table, f.offset);
}

// Bits of one byte: `width` bits from bit `shift` (0 the lowest).
struct Bits {
    size_t offset;
    unsigned shift;
    unsigned width;
};
inline void PutBits(uint8_t* table, Bits b, unsigned v) {
    const unsigned mask = ((1u << b.width) - 1) << b.shift;
    table[b.offset] = uint8_t((table[b.offset] & ~mask) | ((v << b.shift) & mask));
}
inline unsigned GetBits(const uint8_t* table, Bits b) { return (table[b.offset] >> b.shift) & ((1u << b.width) - 1); }

// Navigation pack: pack header, system header, then the PCI and DSI packets
// of private stream 2.
namespace NAV_PACK {
inline constexpr size_t PACK_HEADER = 0x000;
inline constexpr size_t SYSTEM_HEADER = 0x00E;
inline constexpr size_t PCI_PACKET = 0x026;   // 00 00 01 BF, length 03 D4
inline constexpr size_t PCI_SUBSTREAM = 0x02C;
inline constexpr size_t PCI = 0x02D;
inline constexpr size_t DSI_PACKET = 0x400;   // 00 00 01 BF, length 03 FA
inline constexpr size_t DSI_SUBSTREAM = 0x406;
inline constexpr size_t DSI = 0x407;
inline constexpr unsigned PCI_LENGTH = 0x3D4;
inline constexpr unsigned DSI_LENGTH = 0x3FA;
}  // namespace NAV_PACK

// Presentation control information (offsets within the PCI).
namespace PCI {
inline constexpr size_t NV_PCK_LBN = 0x00;
inline constexpr size_t VOBU_CAT = 0x04;
inline constexpr size_t VOBU_UOP_CTL = 0x08;
inline constexpr size_t VOBU_S_PTM = 0x0C;
inline constexpr size_t VOBU_E_PTM = 0x10;
inline constexpr size_t VOBU_SE_E_PTM = 0x14;
inline constexpr size_t E_ELTM = 0x18;
// Highlight information: general part, three colour tables, then 18 bytes a
// button.
inline constexpr Field16 HLI_SS{0x60};       // 1: new highlight information in this VOBU
inline constexpr Field32 HLI_S_PTM{0x62};
inline constexpr Field32 HLI_E_PTM{0x66};    // 0xFFFFFFFF: to the end of the cell
inline constexpr Field32 BTN_SE_E_PTM{0x6A};
inline constexpr Field16 BTN_MD{0x6E};       // button groups and their display kinds
inline constexpr Field8 BTN_OFN{0x70};
inline constexpr Field8 BTN_NS{0x71};
inline constexpr Field8 NSL_BTN_NS{0x72};
inline constexpr Field8 FOSL_BTNN{0x74};
inline constexpr Field8 FOAC_BTNN{0x75};
// Colour tables 1..3: selected, then activated; each four colour nibbles
// (emphasis 2, emphasis 1, pattern, background) and four contrast nibbles.
inline constexpr size_t BTN_COLIT = 0x76;
inline constexpr size_t BTN_COLIT_SIZE = 8;
inline constexpr size_t BTNI = 0x8E;
inline constexpr size_t BTNI_SIZE = 18;
inline constexpr int kMaxButtons = 36;
// Within a button: colour table (2 bits) and x start/end (10 bits each), auto
// action (2 bits) and y start/end, the four neighbours (6 bits each), the command.
inline constexpr size_t BTN_X = 0x0;
inline constexpr size_t BTN_Y = 0x3;
inline constexpr Field8 BTN_UP{0x6};
inline constexpr Field8 BTN_DOWN{0x7};
inline constexpr Field8 BTN_LEFT{0x8};
inline constexpr Field8 BTN_RIGHT{0x9};
inline constexpr size_t BTN_COMMAND = 0xA;
}  // namespace PCI

// Data search information (offsets within the DSI).
namespace DSI {
inline constexpr size_t NV_PCK_SCR = 0x000;
inline constexpr size_t NV_PCK_LBN = 0x004;
inline constexpr size_t VOBU_EA = 0x008;
inline constexpr size_t VOBU_1STREF_EA = 0x00C;
inline constexpr size_t VOBU_2NDREF_EA = 0x010;
inline constexpr size_t VOBU_3RDREF_EA = 0x014;
inline constexpr size_t VOBU_VOB_IDN = 0x018;
inline constexpr size_t VOBU_C_IDN = 0x01B;
inline constexpr size_t C_ELTM = 0x01C;
inline constexpr size_t VOB_V_S_PTM = 0x02C;
inline constexpr size_t VOB_V_E_PTM = 0x030;
inline constexpr size_t NXT_VIDEO = 0x0EA;
inline constexpr size_t FWDA = 0x0EE;        // 19 entries of 4 bytes
inline constexpr size_t NXT_VOBU = 0x13A;
inline constexpr size_t PREV_VOBU = 0x13E;
inline constexpr size_t BWDA = 0x142;        // 19 entries of 4 bytes
inline constexpr size_t PREV_VIDEO = 0x18E;
inline constexpr size_t A_SYNCA = 0x192;     // 8 entries of 2 bytes
inline constexpr size_t SP_SYNCA = 0x1A2;    // 32 entries of 4 bytes
inline constexpr int SEARCH_ENTRIES = 19;
}  // namespace DSI

// Search-pointer values.
inline constexpr unsigned kSriEndOfCellVideo = 0xBFFFFFFFu;
inline constexpr unsigned kSriEndOfCell = 0x3FFFFFFFu;
inline constexpr unsigned kSriForward = 0x80000000u;
inline constexpr unsigned kSpSyncPresent = 0x7FFFFFFFu;

// Video title set information management table (VTS_nn_0.IFO sector 0).
namespace VTSI_MAT {
inline constexpr size_t VTS_IDENTIFIER = 0x000;  // "DVDVIDEO-VTS"
inline constexpr Field32 VTS_LAST_SECTOR{0x00C};
inline constexpr Field32 VTSI_LAST_SECTOR{0x01C};
inline constexpr Field16 SPECIFICATION_VERSION{0x020};
inline constexpr Field32 VTSI_LAST_BYTE{0x080};
inline constexpr Field32 VTSM_VOBS{0x0C0};
inline constexpr Field32 VTSTT_VOBS{0x0C4};
inline constexpr Field32 VTS_PTT_SRPT{0x0C8};
inline constexpr Field32 VTS_PGCIT{0x0CC};
inline constexpr Field32 VTSM_PGCI_UT{0x0D0};
inline constexpr Field32 VTS_TMAPT{0x0D4};
inline constexpr Field32 VTSM_C_ADT{0x0D8};
inline constexpr Field32 VTSM_VOBU_ADMAP{0x0DC};
inline constexpr Field32 VTS_C_ADT{0x0E0};
inline constexpr Field32 VTS_VOBU_ADMAP{0x0E4};
inline constexpr size_t ATTRIBUTES = 0x100;        // copied into VTS_ATRT
inline constexpr size_t ATTRIBUTES_SIZE = 0x300;
inline constexpr Field8 VTS_VIDEO_ATTR{0x200};
// The video attributes bit by bit.
inline constexpr Bits VIDEO_MPEG_VERSION{0x200, 6, 2};       // 1: MPEG-2
inline constexpr Bits VIDEO_STANDARD{0x200, 4, 2};           // 0 NTSC, 1 PAL
inline constexpr Bits VIDEO_ASPECT{0x200, 2, 2};             // 0 4:3, 3 16:9
inline constexpr Bits VIDEO_PERMITTED_DISPLAY{0x200, 0, 2};  // 3: neither pan-scan nor letterbox
inline constexpr Bits VIDEO_PICTURE_SIZE{0x201, 2, 2};       // 0 720, 1 704, 2 352, 3 352 at half height
inline constexpr size_t NR_OF_VTS_AUDIO_STREAMS = 0x203;
inline constexpr size_t VTS_AUDIO_ATTR = 0x204;
inline constexpr size_t VTS_AUDIO_ATTR_APP_INFO = 0x20B;
// The first audio stream's language: type 1 when a code follows, the ISO
// 639-1 code in two bytes.
inline constexpr Bits AUDIO_LANGUAGE_TYPE{0x204, 2, 2};
inline constexpr size_t AUDIO_LANGUAGE_CODE = 0x206;
inline constexpr size_t NR_OF_VTS_SUBP_STREAMS = 0x255;
inline constexpr size_t VTS_SUBP_ATTR = 0x256;  // 6 bytes per stream
inline constexpr Bits SUBP_LANGUAGE_TYPE{0x256, 0, 2};
inline constexpr size_t SUBP_LANGUAGE_CODE = 0x258;
}  // namespace VTSI_MAT

// Video manager information management table (VIDEO_TS.IFO sector 0).
namespace VMGI_MAT {
inline constexpr size_t VMG_IDENTIFIER = 0x000;  // "DVDVIDEO-VMG"
inline constexpr Field32 VMG_LAST_SECTOR{0x00C};
inline constexpr Field32 VMGI_LAST_SECTOR{0x01C};
inline constexpr Field16 SPECIFICATION_VERSION{0x020};
inline constexpr Field16 VMG_NR_OF_VOLUMES{0x026};
inline constexpr Field16 VMG_THIS_VOLUME_NR{0x028};
inline constexpr size_t DISC_SIDE = 0x02A;
inline constexpr Field16 VMG_NR_OF_TITLE_SETS{0x03E};
inline constexpr Field32 VMGI_LAST_BYTE{0x080};
inline constexpr Field32 FIRST_PLAY_PGC{0x084};
inline constexpr Field32 TT_SRPT{0x0C4};
inline constexpr Field32 VMGM_PGCI_UT{0x0C8};
inline constexpr Field32 VTS_ATRT{0x0D0};
inline constexpr Field32 VMGM_VOBS{0x0C0};
inline constexpr Field32 VMGM_C_ADT{0x0D8};
inline constexpr Field32 VMGM_VOBU_ADMAP{0x0DC};
}  // namespace VMGI_MAT

// The menu attributes, at the same offsets in VMGI_MAT (VMGM) and VTSI_MAT
// (VTSM): video (2 bytes, the bits of the title's video attributes), audio
// and subpicture stream counts (0 or 1) and their attributes.
namespace MENU_ATTR {
inline constexpr size_t VIDEO = 0x100;
inline constexpr size_t NR_OF_AUDIO_STREAMS = 0x103;
inline constexpr size_t AUDIO = 0x104;
inline constexpr size_t NR_OF_SUBP_STREAMS = 0x155;
inline constexpr size_t SUBP = 0x156;
inline constexpr size_t END = 0x15C;
}  // namespace MENU_ATTR

// Program chain (offsets within the PGC).
namespace PGC {
inline constexpr Field8 NR_OF_PROGRAMS{0x02};
inline constexpr Field8 NR_OF_CELLS{0x03};
inline constexpr size_t PLAYBACK_TIME = 0x04;
inline constexpr Field16 AUDIO_CONTROL{0x0C};
inline constexpr Field16 NEXT_PGCN{0x9C};
inline constexpr Field16 PREV_PGCN{0x9E};
inline constexpr Field16 GOUP_PGCN{0xA0};
inline constexpr Field8 STILL_TIME{0xA2};
inline constexpr Field32 SUBP_CONTROL{0x1C};
inline constexpr size_t PALETTE = 0xA4;
inline constexpr Field16 COMMAND_TBL_OFFSET{0xE4};
inline constexpr Field16 PROGRAM_MAP_OFFSET{0xE6};
inline constexpr Field16 CELL_PLAYBACK_OFFSET{0xE8};
inline constexpr Field16 CELL_POSITION_OFFSET{0xEA};
inline constexpr size_t SIZE = 0xEC;  // the command table follows
}  // namespace PGC

// PGC command table.
namespace PGC_COMMAND_TBL {
inline constexpr Field16 NR_OF_PRE{0x0};
inline constexpr Field16 NR_OF_POST{0x2};
inline constexpr Field16 NR_OF_CELL{0x4};
inline constexpr Field16 LAST_BYTE{0x6};
inline constexpr size_t COMMANDS = 0x8;
inline constexpr size_t COMMAND_SIZE = 8;
}  // namespace PGC_COMMAND_TBL

// Cell playback information, 24 bytes per cell.
namespace CELL_PLAYBACK {
inline constexpr size_t CATEGORY = 0x00;
inline constexpr Field8 STILL_TIME{0x02};  // 0xFF: shown until a button is pressed
inline constexpr Field8 CELL_COMMAND_NR{0x03};
inline constexpr size_t PLAYBACK_TIME = 0x04;
inline constexpr Field32 FIRST_SECTOR{0x08};
inline constexpr size_t FIRST_ILVU_END_SECTOR = 0x0C;
inline constexpr Field32 LAST_VOBU_START_SECTOR{0x10};
inline constexpr Field32 LAST_SECTOR{0x14};
inline constexpr size_t SIZE = 24;
}  // namespace CELL_PLAYBACK

// Title search pointer table entry (TT_SRPT), 12 bytes per title.
namespace TT_SRPT {
inline constexpr Field16 NR_OF_SRPTS{0x0};
inline constexpr Field32 LAST_BYTE{0x4};
inline constexpr size_t TITLES = 0x8;
inline constexpr size_t PB_TY = 0x0;
inline constexpr size_t NR_OF_ANGLES = 0x1;
inline constexpr Field16 NR_OF_PTTS{0x2};
inline constexpr size_t PARENTAL_ID = 0x4;
inline constexpr Field8 TITLE_SET_NR{0x6};
inline constexpr Field8 VTS_TTN{0x7};
inline constexpr Field32 TITLE_SET_SECTOR{0x8};
inline constexpr size_t TITLE_SIZE = 12;
}  // namespace TT_SRPT

// Offsets within VTS_PTT_SRPT (16-bit count, 32-bit last byte and title
// offsets), then per title its chapters of 4 bytes.
namespace VTS_PTT_SRPT {
inline constexpr Field16 NR_OF_SRPTS{0x0};
inline constexpr Field32 LAST_BYTE{0x4};
inline constexpr Field32 TITLE_OFFSET{0x8};
// One chapter: its program chain (16 bits) and program (16 bits).
inline constexpr Field16 PTT_PGCN{0x0};
inline constexpr Field16 PTT_PGN{0x2};
inline constexpr size_t PTT_SIZE = 4;
}  // namespace VTS_PTT_SRPT

// VTS_PGCIT: a 16-bit count and 32-bit last byte, then 8-byte search
// pointers (32-bit category, 32-bit program chain offset from the table).
namespace VTS_PGCIT {
inline constexpr Field16 NR_OF_PGCI_SRP{0x0};
inline constexpr Field32 LAST_BYTE{0x4};
inline constexpr size_t SRP = 0x8;
inline constexpr size_t SRP_CATEGORY = 0x0;
inline constexpr Field32 SRP_PGC_START{0x4};
inline constexpr size_t SRP_SIZE = 8;
// Category of a title's entry chain: entry flag and title number 1.
inline constexpr uint32_t kEntryTitle1 = 0x81000000u;
}  // namespace VTS_PGCIT

// VMGM_PGCI_UT (and VTSM_PGCI_UT): a 16-bit count of language units and a
// 32-bit last byte, then 8-byte unit pointers (language code, extension,
// the menus present, the unit's offset from the table). A unit has the
// layout of VTS_PGCIT; the first byte of a chain's category is its entry
// flag with the menu kind in the low four bits.
namespace PGCI_UT {
inline constexpr Field16 NR_OF_LUS{0x0};
inline constexpr Field32 LAST_BYTE{0x4};
inline constexpr size_t LU_SRP = 0x8;
inline constexpr Field32 LU_START{0x4};
inline constexpr size_t LU_SRP_SIZE = 8;
inline constexpr uint8_t kEntry = 0x80;
inline constexpr uint8_t kMenuTitle = 2;
inline constexpr uint8_t kMenuRoot = 3;
}  // namespace PGCI_UT

// Cell position information, 4 bytes per cell: VOB id (16 bits), a reserved
// byte, cell id (8 bits).
namespace CELL_POSITION {
inline constexpr Field16 VOB_ID{0x0};
inline constexpr size_t CELL_ID = 0x3;
inline constexpr size_t SIZE = 4;
}  // namespace CELL_POSITION

// VTS_TMAPTI: a 16-bit count and 32-bit last byte, then 32-bit offsets of
// the maps. A map: time unit in seconds (8 bits), a reserved byte, a 16-bit
// entry count, then 32-bit entries (a VOBU's sector; the top bit marks a
// change of cell since the entry before).
namespace VTS_TMAPTI {
inline constexpr Field16 NR_OF_TMAPS{0x0};
inline constexpr Field32 LAST_BYTE{0x4};
inline constexpr Field32 TMAP_OFFSET{0x8};
inline constexpr size_t TMAP_TIME_UNIT = 0x0;
inline constexpr Field16 TMAP_NR_OF_ENTRIES{0x2};
inline constexpr size_t TMAP_ENTRIES = 0x4;
inline constexpr size_t ENTRY_SIZE = 4;
inline constexpr uint8_t kDiscontinuity = 0x80;
}  // namespace VTS_TMAPTI

// VTS_ATRT of VIDEO_TS.IFO: a 16-bit title set count and 32-bit last byte,
// then a 32-bit offset (from the table) per title set to its entry: the
// entry's last byte, the title set's category, then a copy of the
// attributes of its VTSI_MAT (VTSI_MAT::ATTRIBUTES, ATTRIBUTES_SIZE bytes).
namespace VTS_ATRT {
inline constexpr Field16 NR_OF_VTSS{0x0};
inline constexpr Field32 LAST_BYTE{0x4};
inline constexpr Field32 VTS_ATR_OFFSET{0x8};
inline constexpr size_t ENTRY_ATTRIBUTES = 0x8;
}  // namespace VTS_ATRT

// VTS_C_ADT: 16-bit VOB count and 32-bit last byte, then 12-byte entries:
// VOB id (16 bits), cell id (8 bits), a reserved byte, first and last
// sector (32 bits each).
namespace C_ADT {
inline constexpr Field16 NR_OF_VOBS{0x0};
inline constexpr Field32 LAST_BYTE{0x4};
inline constexpr size_t ENTRIES = 0x8;
inline constexpr Field16 VOB_ID{0x0};
inline constexpr size_t CELL_ID = 0x2;
inline constexpr Field32 START_SECTOR{0x4};
inline constexpr Field32 LAST_SECTOR{0x8};
inline constexpr size_t ENTRY_SIZE = 12;
}  // namespace C_ADT

// VTS_VOBU_ADMAP: 32-bit last byte, then each VOBU's first sector (32 bits).
namespace VOBU_ADMAP {
inline constexpr Field32 LAST_BYTE{0x0};
inline constexpr size_t ENTRIES = 0x4;
inline constexpr size_t ENTRY_SIZE = 4;
}  // namespace VOBU_ADMAP

// The two post commands that end each of our title sets: set GPRM0 to the
// title's number (byte 3, written as 1 and set to the title set's number by
// the table-of-contents rewrite), then call the title menu, whose chain
// jumps to the next title. The rewrite knows our title sets by these bytes.
inline constexpr std::array<uint8_t, 16> kTitleSetPostCommands = {
    0x53, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x30, 0x08, 0x00, 0x00, 0x01, 0x42, 0x00, 0x00};
inline constexpr size_t kPostCommandTitleByte = 3;
// Where the writer puts them in VTS_nn_0.IFO: VTS_PGCIT sector 2, its first
// PGC at 0x10, the command table at 0xEC.
inline constexpr size_t kVtsPostCommandsFileOffset = 0x1104;

// The last sector a title's first cell can plausibly start at: about 4 GB
// into the title set, more than one title set of a single-layer disc holds.
// Some discs give their first cell a start beyond it (an introduction played
// from elsewhere); a source DVD's reader and its chapter plan then start the
// title at the second cell instead.
inline constexpr uint32_t kMaxFirstCellSector = 2000007;

// VIDEO_TS layout in sectors.
inline constexpr unsigned kVmgLastSector = 105;
inline constexpr unsigned kVmgiLastSector = 52;
inline constexpr unsigned kFirstVtsSector = 106;
inline constexpr size_t kVtsAtrtEntrySize = 776;

}  // namespace lumivale
