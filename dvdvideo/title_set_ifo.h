#pragma once
// The title set's information file (VTS_nn_0.IFO) made from a plain record of
// what the multiplexer wrote: its cells, its navigation packs and the
// attributes of its streams. The multiplexer fills the record; the writer
// knows the IFO's tables (ifo_layout.h) and nothing of how the VOB was made.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/audio_packetizer.h"
#include "dvdvideo/cell.h"
#include "dvdvideo/menu_domain.h"

namespace lumivale {

struct TitleSetRecord {
    // One per navigation pack, in VOB order.
    struct Vobu {
        uint32_t sector = 0;    // of the navigation pack, from the VOB's start
        uint32_t startPts = 0;  // presentation time the VOBU starts at
        uint8_t cellId = 0;     // the cell it belongs to
    };
    std::vector<CCELL> cells;  // the chapters, each one cell (at least one)
    std::vector<Vobu> vobus;
    uint32_t vobSectors = 0;   // sectors of the title's VOB
    int framesPerSecond = 30;  // 25 or 30
    bool wide = false;
    int resolutionClass = 0;   // 0 for 720 wide, 1 for 704, 2 for 352, 3 for 352 at half height
    bool haveAudio = false;
    AudioAttributes audio;
    bool subpicture = false;
    // ISO 639-1 codes of the sound and the subtitles; empty: not specified.
    std::string audioLanguage;
    std::string subpictureLanguage;
    std::array<uint32_t, 16> palette{};  // the subpicture colours, 0xYYCrCb
    // The title set's menus (VTSM_PGCI_UT, after every other table), or none.
    // A disc with a title menu gives each title set a root menu, so that the
    // remote's Menu key during a title reaches a menu.
    const MenuDomain* menus = nullptr;
};

// The whole file, a whole number of sectors.
std::vector<uint8_t> MakeTitleSetIfo(const TitleSetRecord& record);

// A title set's IFO (as MakeTitleSetIfo writes it) with its menus replaced
// by `menus` (VTSM_PGCI_UT, and with a menu VOB VTSM_C_ADT and
// VTSM_VOBU_ADMAP, after the title's tables; VTS_nn_0.VOB between the IFO
// and the title's VOBs).
std::vector<uint8_t> WithTitleSetMenus(const std::vector<uint8_t>& ifo, const MenuDomain& menus);

}  // namespace lumivale
