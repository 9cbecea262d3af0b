#pragma once
// A menu domain as the IFO writers need it: the menu VOB's cells, its VOBUs,
// the attributes of its streams and one program chain per menu page with its
// pre-commands. The menu subsystem fills it; CDVDIFO writes it into the
// video manager (VMGM_PGCI_UT, VMGM_C_ADT, VMGM_VOBU_ADMAP) and the title-set
// writer writes the root-menu chains of VTSM_PGCI_UT.

#include <array>
#include <cstdint>
#include <vector>

#include "core/audio_packetizer.h"

namespace lumivale {

// One VM command, 8 bytes as on the disc.
using VmCommand = std::array<uint8_t, 8>;

struct MenuProgramChain {
    uint8_t entry = 0;      // the menu kind with the entry flag (0x82 the title menu, 0x83 the root menu), or 0
    std::vector<VmCommand> preCommands;
    // The chain's one cell (an infinite still), or none (a chain of commands).
    bool hasCell = false;
    uint8_t cellId = 1;     // in VOB 1
    uint32_t firstSector = 0;
    uint32_t lastVobuSector = 0;
    uint32_t lastSector = 0;
    uint32_t playbackTicks = 0;  // 90 kHz
    std::array<uint32_t, 16> palette{};  // the subpicture colours, 0xYYCrCb
};

struct MenuDomain {
    std::vector<MenuProgramChain> chains;  // PGC 1, 2, ... in this order
    std::vector<uint32_t> vobuSectors;     // first sector of each VOBU of the menu VOB
    uint32_t vobSectors = 0;               // sectors of the menu VOB (0: no VOB)
    bool pal = false;
    bool wide = false;
    bool haveAudio = false;
    AudioAttributes audio;
    bool subpicture = false;
    int framesPerSecond() const { return pal ? 25 : 30; }
};

// The jump from a menu or first play to the video manager's title menu.
inline constexpr VmCommand kJumpTitleMenu = {0x30, 0x06, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00};

// The root menu of a title set on a disc with a title menu but no chapter
// menus: a chain without cells that goes on to the title menu.
MenuDomain TitleMenuRootMenu();

// VTSM_PGCI_UT, VTSM/VMGM_C_ADT and VOBU_ADMAP tables of a menu domain, each
// a whole number of sectors: the writers place them and point at them.
std::vector<uint8_t> MakeMenuPgciUt(const MenuDomain& domain);
std::vector<uint8_t> MakeMenuCellAddresses(const MenuDomain& domain);
std::vector<uint8_t> MakeMenuVobuMap(const MenuDomain& domain);
// The menu attributes of a VMGI_MAT or VTSI_MAT (video, audio, subpicture).
void PutMenuAttributes(uint8_t* mat, const MenuDomain& domain);

}  // namespace lumivale
