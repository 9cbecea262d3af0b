#pragma once
// What a scan of one title set's VOBs found: the parts as one run of
// sectors, every navigation pack's fields, and the streams the packs carry.
// Plain records; the checks after the scan read them and nothing else of
// the VOBs.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

struct VobPart {
    std::string name;
    uint64_t bytes = 0;
    uint32_t firstSector = 0;  // in the run of parts
    uint32_t sectors = 0;      // whole packs
};

// One navigation pack: where it is and the PCI and DSI fields the checks use.
struct NavPackFacts {
    uint32_t sector = 0;    // in the run of parts
    uint32_t pciLbn = 0;    // NV_PCK_LBN of the PCI
    uint32_t dsiLbn = 0;    // NV_PCK_LBN of the DSI
    uint32_t vobuEa = 0;
    uint32_t nextVobu = 0;
    uint32_t prevVobu = 0;
    uint32_t startPtm = 0;  // VOBU_S_PTM
    uint32_t endPtm = 0;    // VOBU_E_PTM
    uint32_t vobStartPtm = 0;  // VOB_V_S_PTM
    uint32_t vobEndPtm = 0;    // VOB_V_E_PTM
    uint32_t dsiScr = 0;    // NV_PCK_SCR
    uint64_t packScr = 0;   // the pack header's clock reference, 27 MHz
    uint16_t vobId = 0;
    uint8_t cellId = 0;
    // VOBU_1STREF_EA .. 3RDREF_EA, and the search pointers (DSI FWDA, the
    // farthest first, and BWDA, the nearest first) as stored.
    std::array<uint32_t, 3> referenceEnds{};
    std::array<uint32_t, 19> forward{};
    std::array<uint32_t, 19> backward{};
};

enum class EAudioCoding { kNone, kAc3, kMpeg, kLpcm, kDts };

struct AudioStreamFacts {
    EAudioCoding coding = EAudioCoding::kNone;
    int channels = 0;  // 0 until a frame header was read
};

struct StreamFacts {
    // From the first sequence header.
    bool sequenceHeader = false;
    int width = 0;
    int height = 0;
    int aspectCode = 0;     // 2 for 4:3, 3 for 16:9
    int frameRateCode = 0;  // 3 for 25, 4 for 29.97
    std::array<AudioStreamFacts, 8> audio{};  // by stream number
    uint32_t subpictures = 0;                 // bit n: stream n seen
};

struct VobSetScan {
    std::vector<VobPart> parts;
    uint32_t sectors = 0;
    std::vector<NavPackFacts> navPacks;
    StreamFacts streams;
    bool complete = true;  // every part read to its end
    bool tooLarge = false;  // not read at all: a part larger than a DVD's parts

    // The part holding `sector` of the run and the sector within it.
    const VobPart& PartOf(uint32_t sector, uint32_t& inPart) const {
        size_t k = 0;
        while (k + 1 < parts.size() && sector >= parts[k + 1].firstSector) ++k;
        inPart = sector - parts[k].firstSector;
        return parts[k];
    }
};

}  // namespace lumivale
