// VTS_nn_0.IFO and VTS_nn_0.BUP of the title set CDVDMplex has just written:
// its record handed to the IFO writer (title_set_ifo), the bytes written twice.

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_io.h"
#include "core/ui_text.h"
#include "dvdvideo/dvd_mplex.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/title_set_ifo.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {

namespace {

// Returns 1 only when every byte was written and the close succeeded; fclose runs even after a
// short write, since buffered bytes can still fail to be written at close.
int WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    return written && closed ? 1 : 0;
}

}  // namespace

int CDVDMplex::WriteTitleSetIfo() {
    // What the IFO says, taken from what was written.
    TitleSetRecord record;
    record.cells = cells_;
    record.vobus.reserve(size_t(navPacks_.Count()));
    // One VOBU entry per stored navigation pack, in store order, carrying its sector, start time
    // and cell.
    for (int i = 0; i < navPacks_.Count(); ++i) {
        const CNavPackStore::Entry e = navPacks_.At(i);
        record.vobus.push_back({e.sector, e.startPts, e.cell});
    }
    // sectorCounter_ counts every pack written since the multiplexer started; OpenPart resets only
    // partBytes_, so this is the title's total, not one part's.
    record.vobSectors = uint32_t(sectorCounter_);
    record.framesPerSecond = framesPerSecond_;
    record.wide = video_->IsWide() != 0;
    record.resolutionClass = video_->ResolutionClass();
    record.haveAudio = audioPackets_ != nullptr;
    if (record.haveAudio) record.audio = audioPackets_->Attributes();
    record.subpicture = subtitleOpen_ != 0;
    record.audioLanguage = audioLanguage_;
    record.subpictureLanguage = subpictureLanguage_;
    record.palette = palette_;
    // rootMenu lives to the end of this method, so the pointer stays valid through
    // MakeTitleSetIfo; without a title menu, menus is left unset.
    const MenuDomain rootMenu = TitleMenuRootMenu();
    if (titleMenu_) record.menus = &rootMenu;
    const std::vector<uint8_t> ifo = MakeTitleSetIfo(record);

    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", titleSet_);
    const std::string ifoPath = folder_ + name;
    // The BUP gets the same bytes after the IFO; either failure names its own path.
    if (!WriteWhole(ifoPath, ifo)) return Fail(EDvdError::kCannotWrite, ifoPath);
    std::snprintf(name, sizeof name, "VTS_%02d_0.BUP", titleSet_);
    const std::string bupPath = folder_ + name;
    if (!WriteWhole(bupPath, ifo)) return Fail(EDvdError::kCannotWrite, bupPath);
    return 1;
}

}  // namespace lumivale
