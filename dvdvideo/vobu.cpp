/*
 * CVOBU holds one sector-sized image of a navigation pack and reads and writes its PCI and DSI
 * fields big-endian, at offsets counted from the start of each table within the pack. The
 * constructor and PutPacketHeaders put the two substream bytes, 0x00 for PCI and 0x01 for DSI.
 * PutPacketHeaders also writes both private stream 2 start codes (0x000001BF) and their lengths.
 * GetSector reads the pack's own NV_PCK_LBN back from the PCI.
 */
#include "dvdvideo/vobu.h"

#include "core/byte_io.h"
#include "dvdvideo/ifo_layout.h"

namespace lumivale {

// The substream bytes are set here, so that an image holds them even before PutPacketHeaders is
// called.
CVOBU::CVOBU() {
    pack_[NAV_PACK::PCI_SUBSTREAM] = 0x00;
    pack_[NAV_PACK::DSI_SUBSTREAM] = 0x01;
}

uint32_t CVOBU::GetSector() const { return GetPci32(PCI::NV_PCK_LBN); }

uint8_t* CVOBU::Pci() { return pack_.data() + NAV_PACK::PCI; }
uint8_t* CVOBU::Dsi() { return pack_.data() + NAV_PACK::DSI; }

void CVOBU::PutPacketHeaders() {
    uint8_t* img = pack_.data();
    PutBE32(img, NAV_PACK::PCI_PACKET, 0x000001BF);
    PutBE16(img, NAV_PACK::PCI_PACKET + 4, NAV_PACK::PCI_LENGTH);
    img[NAV_PACK::PCI_SUBSTREAM] = 0x00;
    PutBE32(img, NAV_PACK::DSI_PACKET, 0x000001BF);
    PutBE16(img, NAV_PACK::DSI_PACKET + 4, NAV_PACK::DSI_LENGTH);
    img[NAV_PACK::DSI_SUBSTREAM] = 0x01;
}
void CVOBU::PutPci32(size_t off, uint32_t v) { PutBE32(pack_.data(), NAV_PACK::PCI + off, v); }
void CVOBU::PutDsi32(size_t off, uint32_t v) { PutBE32(pack_.data(), NAV_PACK::DSI + off, v); }
void CVOBU::PutDsi16(size_t off, uint32_t v) { PutBE16(pack_.data(), NAV_PACK::DSI + off, v); }
uint32_t CVOBU::GetPci32(size_t off) const { return GetBE32(pack_.data(), NAV_PACK::PCI + off); }
uint32_t CVOBU::GetDsi32(size_t off) const { return GetBE32(pack_.data(), NAV_PACK::DSI + off); }
uint32_t CVOBU::GetDsi16(size_t off) const { return GetBE16(pack_.data(), NAV_PACK::DSI + off); }

}  // namespace lumivale
