/*
 * Builds a menu VOB in memory, sector by sector, and writes it out at the end. AddPage reserves
 * the sectors of one page's VOBU, counting packets by the same Room rule that PutPackets fills
 * them by. It then writes the video, subpicture and audio packets behind the sector left for the
 * navigation pack, and fills that pack last, once the video's last sector and the audio's first
 * sector are known. vobus_ and vobuEnds_ record each page's first sector and end time; Describe
 * reports them, and WriteFile patches every DSI's VOB times before writing.
 */
#include "menu/menu_vob_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/lpcm_framer.h"
#include "audio/mp2_encoder.h"
#include "core/byte_io.h"
#include "core/media_time.h"
#include "core/regular_file.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ps_syntax.h"
#include "dvdvideo/vobu.h"
#include "menu/highlight_subpicture.h"

namespace lumivale {

namespace {

// 90 kHz ticks a sector takes at the program mux rate (10.08 Mbit/s).
constexpr double kTicksPerSector = 90000.0 * 2048.0 * 8.0 / 10080000.0;
constexpr uint8_t kVideoStream = 0xE0;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kMpegAudioStream = 0xC0;
constexpr uint8_t kSubpictureStream0 = 0x20;

// Silence needs no supply.
class CNoSupply final : public CPcmSupply {
public:
    int ReadPcm(uint8_t*, int) override { return 0; }
};

// Payload room of a packet: the PES header (9 bytes, 5 more with a PTS, 10
// more with PTS and DTS), the sub-stream header, LPCM kept to whole samples.
int Room(bool first, bool video, int substreamHeader, bool lpcm) {
    const int header = 9 + (first ? (video ? 10 : 5) : 0) + substreamHeader;
    const int room = kSectorSize - kPackHeaderSize - header;
    return lpcm ? room & ~3 : room;
}

uint32_t PacketCount(size_t bytes, bool video, int substreamHeader, bool lpcm) {
    uint32_t n = 0;
    // Only the first packet loses room to its timestamps, and zero bytes give zero packets.
    // AddPage sizes the buffer by this count, so it must follow PutPackets' use of Room.
    for (size_t done = 0; done < bytes; ++n) done += size_t(Room(n == 0, video, substreamHeader, lpcm));
    return n;
}

// About 146.29 ticks a sector, rounded: sector 40 is at tick 5851.
uint32_t ScrTicks(uint32_t sector) { return uint32_t(std::lround(sector * kTicksPerSector)); }

void PutPackHeader(uint8_t* pack, uint32_t sector, bool systemHeader) {
    // The system header is copied only for the navigation pack; the SCR is passed in 27 MHz units,
    // 300 per 90 kHz tick.
    std::memcpy(pack, kPackTemplate.data(), systemHeader ? kPackTemplate.size() : size_t(kPackHeaderSize));
    PutScr(pack + 4, uint64_t(ScrTicks(sector)) * 300);
}

}  // namespace

CMenuVobWriter::CMenuVobWriter(bool pal, bool wide, bool mpegAudio)
    : pal_(pal), wide_(wide), mpegAudio_(mpegAudio), frameTicks_(pal ? 3600 : 3003) {}

// As long as the picture is shown, in whole frames: LPCM frames of 1/600 s,
// or Layer II frames of 1152 samples coded by our encoder.
std::vector<uint8_t> CMenuVobWriter::Silence() const {
    if (!mpegAudio_)
        return std::vector<uint8_t>(size_t(frameTicks_ / CLpcmFramer::kTicksPerFrame) * CLpcmFramer::kFrameBytes, 0);
    CMP2Encoder encoder;
    // A failing encoder yields no silence, and the page then gets no audio packets.
    if (!encoder.Start(2, nullptr)) return {};
    const std::vector<int16_t> pcm(2 * 1152, 0);
    std::vector<uint8_t> coded;
    std::vector<uint8_t> frame(CMP2Encoder::kFrameBytes);
    // 2160 ticks is 1152 samples at 48 kHz. A frame is coded for each start before the picture
    // ends, so both 3600 and 3003 give two frames.
    for (uint32_t ticks = 0; ticks < frameTicks_; ticks += 2160) {
        const int n = encoder.EncodePcm(pcm.data(), frame.data());
        if (n <= 0) return {};
        coded.insert(coded.end(), frame.begin(), frame.begin() + n);
    }
    return coded;
}

uint32_t CMenuVobWriter::PutPackets(uint32_t sector, uint8_t streamId, int substreamHeader,
                                    const std::vector<uint8_t>& data, uint32_t pts, bool lpcm) {
    const bool video = streamId == kVideoStream;
    CNoSupply none;
    CLpcmFramer framer(none);
    framer.Open(0, 0);
    size_t done = 0;
    // One packet a sector. Packets after the first leave bytes 7 and 8 zero, meaning no timestamps
    // and no header data, from the zero-filled sectors AddPage reserved.
    for (bool first = true; done < data.size(); first = false, ++sector) {
        uint8_t* pack = bytes_.data() + size_t(sector) * kSectorSize;
        PutPackHeader(pack, sector, false);
        uint8_t* pes = pack + kPackHeaderSize;
        PutBE32(pes, 0, 0x00000100u | streamId);
        pes[6] = 0x81;
        int header = 9;
        if (first && video) {
            pes[7] = 0xC0;
            pes[8] = 0x0A;
            PutTimeStamp(pes + 9, 3, pts);
            // The DTS is one frame before the PTS.
            PutTimeStamp(pes + 14, 1, pts - frameTicks_);
            header = 19;
        } else if (first) {
            pes[7] = 0x80;
            pes[8] = 0x05;
            PutTimeStamp(pes + 9, 2, pts);
            header = 14;
        }
        // Room must give the same sizes here as it did in PacketCount, or the packets would not
        // end within the sectors AddPage reserved.
        const int take = int(std::min(data.size() - done, size_t(Room(first, video, substreamHeader, lpcm))));
        uint8_t* payload = pes + header + substreamHeader;
        std::memcpy(payload, data.data() + done, size_t(take));
        if (lpcm) {
            framer.Frame(payload, take);
            framer.WriteSubstreamHeader(pes + header);
        } else if (substreamHeader == 1) {
            pes[header] = kSubpictureStream0;
        }
        // The PES length counts the bytes after its own field, which is everything but the first 6
        // bytes.
        PutBE16(pes, 4, uint32_t(header + substreamHeader + take - 6));
        PadPack(pack, kPackHeaderSize + header + substreamHeader + take);
        done += size_t(take);
    }
    // The first sector after this stream's packets.
    return sector;
}

void CMenuVobWriter::AddPage(const std::vector<uint8_t>& video, const std::vector<uint8_t>& subpicture,
                             const MenuPage& page, const std::vector<VmCommand>& commands, MenuProgramChain& chain) {
    const std::vector<uint8_t> silence = Silence();
    const uint8_t audioStream = mpegAudio_ ? kMpegAudioStream : kPrivateStream1;
    const int audioHeader = mpegAudio_ ? 0 : CLpcmFramer::kSubstreamHeaderBytes;
    const uint32_t first = uint32_t(bytes_.size() / kSectorSize);
    const uint32_t videoPacks = PacketCount(video.size(), true, 0, false);
    const uint32_t subPacks = PacketCount(subpicture.size(), false, 1, false);
    const uint32_t audioPacks = PacketCount(silence.size(), false, audioHeader, !mpegAudio_);
    const uint32_t total = 1 + videoPacks + subPacks + audioPacks;
    bytes_.resize(size_t(first + total) * kSectorSize, 0);
    // Every pack has arrived a tenth of a second before the picture is due.
    const uint32_t pts = ScrTicks(first + total) + 9000 + frameTicks_;

    // PAL example: first = 0 and total = 40 give pts = 5851 + 9000 + 3600 = 18451. The DTS is then
    // 14851, a tenth of a second after the SCR of the sector just past the VOBU.
    uint32_t at = PutPackets(first + 1, kVideoStream, 0, video, pts, false);
    // PutPackets returns the sector after its last one, so this is the video's last sector.
    const uint32_t lastVideo = at - 1;
    at = PutPackets(at, kPrivateStream1, 1, subpicture, pts, false);
    const uint32_t audioSector = at;
    PutPackets(at, audioStream, audioHeader, silence, pts, !mpegAudio_);

    // Cells are numbered from 1 in the order the pages are added.
    const uint8_t cellId = uint8_t(vobus_.size() + 1);
    PutNavigationPack(bytes_.data() + size_t(first) * kSectorSize, first, pts, total, lastVideo, audioSector, page,
                      commands, cellId);
    vobus_.push_back(first);
    vobuEnds_.push_back(pts + frameTicks_);

    chain.hasCell = true;
    chain.cellId = cellId;
    chain.firstSector = first;
    // The cell's only VOBU starts at the cell's first sector.
    chain.lastVobuSector = first;
    chain.lastSector = first + total - 1;
    chain.playbackTicks = frameTicks_;
    chain.palette = CHighlightSubpicture::Palette();
}

void CMenuVobWriter::PutNavigationPack(uint8_t* pack, uint32_t sector, uint32_t pts, uint32_t vobuSectors,
                                       uint32_t lastVideo, uint32_t audioSector, const MenuPage& page,
                                       const std::vector<VmCommand>& commands, uint8_t cellId) {
    // Built in its own sector image, then copied over the reserved first sector.
    CVOBU nav;
    uint8_t* img = nav.Data();
    PutPackHeader(img, sector, true);
    nav.PutPacketHeaders();
    const int fps = pal_ ? 25 : 30;
    const uint32_t end = pts + frameTicks_;

    uint8_t* pci = nav.Pci();
    nav.PutPci32(PCI::NV_PCK_LBN, sector);
    nav.PutPci32(PCI::VOBU_S_PTM, pts);
    nav.PutPci32(PCI::VOBU_E_PTM, end);
    nav.PutPci32(PCI::VOBU_SE_E_PTM, end);
    // The cell starts with this VOBU, so the elapsed time is zero.
    PutBcdTime(pci + PCI::E_ELTM, 0, fps);
    // Highlight information: all new in this VOBU, for the whole cell.
    const size_t n = std::min(page.buttons.size(), size_t(PCI::kMaxButtons));
    Put(pci, PCI::HLI_SS, 1);
    Put(pci, PCI::HLI_S_PTM, pts);
    Put(pci, PCI::HLI_E_PTM, end);
    Put(pci, PCI::BTN_SE_E_PTM, end);
    Put(pci, PCI::BTN_MD, wide_ ? 0x1100 : 0x1000);  // one group, shown as the picture is
    Put(pci, PCI::BTN_NS, uint32_t(n));
    Put(pci, PCI::NSL_BTN_NS, uint32_t(n));
    PutBE32(pci, PCI::BTN_COLIT, CHighlightSubpicture::SelectedColours());
    PutBE32(pci, PCI::BTN_COLIT + 4, CHighlightSubpicture::ActivatedColours());
    for (size_t i = 0; i < n; ++i) {
        const MenuButton& b = page.buttons[i];
        uint8_t* btn = pci + PCI::BTNI + PCI::BTNI_SIZE * i;
        const MenuRect& r = b.area;
        const unsigned colourTable = 1;
        // Colour table 1 goes in the top two bits, then x0 and x1 in ten bits each: x0 = 60 and x1
        // = 203 give 0x43, 0xC0, 0xCB.
        btn[PCI::BTN_X] = uint8_t(colourTable << 6 | unsigned(r.x0) >> 4);
        btn[PCI::BTN_X + 1] = uint8_t((unsigned(r.x0) & 0xF) << 4 | unsigned(r.x1) >> 8);
        btn[PCI::BTN_X + 2] = uint8_t(r.x1);
        // y0 and y1 use the same layout, with the top two bits zero.
        btn[PCI::BTN_Y] = uint8_t(unsigned(r.y0) >> 4);
        btn[PCI::BTN_Y + 1] = uint8_t((unsigned(r.y0) & 0xF) << 4 | unsigned(r.y1) >> 8);
        btn[PCI::BTN_Y + 2] = uint8_t(r.y1);
        Put(btn, PCI::BTN_UP, uint32_t(b.up));
        Put(btn, PCI::BTN_DOWN, uint32_t(b.down));
        Put(btn, PCI::BTN_LEFT, uint32_t(b.left));
        Put(btn, PCI::BTN_RIGHT, uint32_t(b.right));
        // Commands pair with buttons by index, so they must come in page.buttons order.
        if (i < commands.size()) std::memcpy(btn + PCI::BTN_COMMAND, commands[i].data(), 8);
    }

    nav.PutDsi32(DSI::NV_PCK_SCR, ScrTicks(sector));
    nav.PutDsi32(DSI::NV_PCK_LBN, sector);
    // Addresses here are sector counts from the navigation pack: the VOBU's last sector, the
    // video's last sector and, further down, the audio's first sector.
    nav.PutDsi32(DSI::VOBU_EA, vobuSectors - 1);
    nav.PutDsi32(DSI::VOBU_1STREF_EA, lastVideo - sector);
    nav.PutDsi16(DSI::VOBU_VOB_IDN, 1);
    nav.Dsi()[DSI::VOBU_C_IDN] = cellId;
    PutBcdTime(nav.Dsi() + DSI::C_ELTM, 0, fps);
    // Provisional: WriteFile overwrites both with the whole VOB's first and last picture times.
    nav.PutDsi32(DSI::VOB_V_S_PTM, pts);
    nav.PutDsi32(DSI::VOB_V_E_PTM, end);
    // A cell of one VOBU: no VOBU before or after it within the cell.
    nav.PutDsi32(DSI::NXT_VIDEO, kSriEndOfCellVideo);
    nav.PutDsi32(DSI::NXT_VOBU, kSriEndOfCell);
    nav.PutDsi32(DSI::PREV_VOBU, kSriEndOfCell);
    nav.PutDsi32(DSI::PREV_VIDEO, kSriEndOfCellVideo);
    for (int i = 0; i < DSI::SEARCH_ENTRIES; ++i) {
        nav.PutDsi32(DSI::FWDA + 4 * size_t(i), kSriEndOfCell);
        nav.PutDsi32(DSI::BWDA + 4 * size_t(i), kSriEndOfCell);
    }
    nav.PutDsi16(DSI::A_SYNCA, audioSector - sector);
    nav.PutDsi32(DSI::SP_SYNCA, kSpSyncPresent);
    std::memcpy(pack, img, kSectorSize);
}

void CMenuVobWriter::Describe(MenuDomain& domain) const {
    domain.vobuSectors = vobus_;
    domain.vobSectors = uint32_t(bytes_.size() / kSectorSize);
    domain.pal = pal_;
    domain.wide = wide_;
    domain.haveAudio = true;
    domain.audio = mpegAudio_ ? MakeAudioAttributes(2, 0, 2, false) : MakeAudioAttributes(4, 0, 2, false);
    domain.subpicture = true;
}

bool CMenuVobWriter::WriteFile(const std::string& path) {
    // Each VOBU's picture starts the VOB's own time line anew: the VOB's
    // first and last picture times go into every DSI.
    if (!vobus_.empty()) {
        // Patching happens here, so all pages must be added before WriteFile; bytes_ keeps the
        // patched times afterwards.
        const uint32_t start = GetBE32(bytes_.data(), size_t(vobus_.front()) * kSectorSize + NAV_PACK::PCI +
                                                         PCI::VOBU_S_PTM);
        for (uint32_t s : vobus_) {
            uint8_t* dsi = bytes_.data() + size_t(s) * kSectorSize + NAV_PACK::DSI;
            PutBE32(dsi, DSI::VOB_V_S_PTM, start);
            PutBE32(dsi, DSI::VOB_V_E_PTM, vobuEnds_.back());
        }
    }
    return ReplaceFileWith(path, bytes_.data(), bytes_.size());
}

}  // namespace lumivale
