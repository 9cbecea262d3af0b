#pragma once
// The VOB of a menu domain (VIDEO_TS.VOB, VTS_nn_0.VOB): one cell of one
// VOBU per menu page. A VOBU is its navigation pack, whose PCI carries the
// page's highlight information (colour tables, the buttons with their
// rectangles, neighbours and commands), then the still picture, the
// highlight subpicture and a short silence (MPEG-1 Layer II or LPCM, as the
// titles' sound).

#include <cstdint>
#include <string>
#include <vector>

#include "dvdvideo/menu_domain.h"
#include "menu/menu_layout.h"

namespace lumivale {

class CMenuVobWriter {
public:
    CMenuVobWriter(bool pal, bool wide, bool mpegAudio = false);

    // Adds a page as the next cell; fills the chain's cell fields.
    void AddPage(const std::vector<uint8_t>& video, const std::vector<uint8_t>& subpicture, const MenuPage& page,
                 const std::vector<VmCommand>& commands, MenuProgramChain& chain);
    // The domain's VOB fields and attributes (VOBU map, size, streams).
    void Describe(MenuDomain& domain) const;
    bool WriteFile(const std::string& path);

private:
    void PutNavigationPack(uint8_t* pack, uint32_t sector, uint32_t pts, uint32_t vobuSectors, uint32_t lastVideo,
                           uint32_t audioSector, const MenuPage& page, const std::vector<VmCommand>& commands,
                           uint8_t cellId);
    // Packets of one stream from `sector` on; the first carries the PTS.
    uint32_t PutPackets(uint32_t sector, uint8_t streamId, int substreamHeader, const std::vector<uint8_t>& data,
                        uint32_t pts, bool lpcm);

    // The silence that goes with each page, and its stream.
    std::vector<uint8_t> Silence() const;

    bool pal_, wide_, mpegAudio_;
    uint32_t frameTicks_;
    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> vobus_;
    std::vector<uint32_t> vobuEnds_;  // the end PTS of each page, for VOB_V_E_PTM
};

}  // namespace lumivale
