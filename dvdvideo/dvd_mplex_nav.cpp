// Navigation packs of CDVDMplex: one per VOBU, built when the VOBU starts,
// patched as later packs supply their fields, and written over their first
// copies once the title is complete.

#include <cstring>
#include <string>

#include "core/byte_io.h"
#include "core/progress.h"
#include "core/ui_text.h"
#include "core/media_time.h"
#include "dvdvideo/dvd_mplex.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {

namespace {
constexpr double kScrStep = 27000000.0 * 2048.0 / 1260000.0;

void PutEndOfCellPointers(CVOBU& nav) {
    nav.PutDsi32(DSI::NXT_VIDEO, kSriEndOfCellVideo);
    nav.PutDsi32(DSI::NXT_VOBU, kSriEndOfCell);
    for (int i = 0; i < DSI::SEARCH_ENTRIES; ++i) nav.PutDsi32(DSI::FWDA + 4 * size_t(i), kSriEndOfCell);
}
}  // namespace

int CDVDMplex::StartVobu(uint32_t dts) {
    if (int(navPacks_.size()) >= kMaxNavPacks) return Fail(GetText(text::kDvdTooManyVobus));
    navPacks_.push_back(std::make_unique<CVOBU>());
    // A part always begins with a navigation pack, so splitting is decided here.
    if (partBytes_ >= splitBytes_ && partCount_ < kMaxVobParts) {
        if (!ClosePart()) return 0;
        if (!OpenPart(partCount_ + 1)) return 0;
    }
    BuildNavigationPack();
    if (!WritePack()) return 0;
    refPictureStage_ = 0;
    lastVobuDts_ = dts;
    return 1;
}

void CDVDMplex::BuildNavigationPack() {
    const uint32_t own = sectorCounter_;
    const uint32_t pts = currentPts_;
    const int navIndex = int(navPacks_.size()) - 1;

    // The chapter plan counts from the title's start; the first picture is
    // shown a little later (the multiplexer's start-up delay). Anchoring the
    // plan at that picture makes chapter and title times those of the
    // pictures themselves. Ends that are never reached stay unreached.
    if (navIndex == 0) {
        for (CCELL& c : cells_) {
            c.startPts += pts;
            if (c.endPts < kEndOfStream) c.endPts += pts;
        }
    }

    // Cell switch: the chapter ends at the first VOBU that starts at or after
    // its end time. A cell without a VOBU of its own is never closed.
    bool switched = false;
    CCELL& cell = cells_[size_t(currentCell_)];
    if (cell.endPts <= pts && currentCell_ + 1 < int(cells_.size()) && cell.firstVobu < navIndex) {
        cell.endPts = pts;
        cell.lastSector = int(own) - 1;
        cell.lastVobu = navIndex - 1;
        ++currentCell_;
        CCELL& next = cells_[size_t(currentCell_)];
        next.startPts = pts;
        next.firstSector = int(own);
        next.firstVobu = navIndex;
        switched = true;
    }
    const CCELL& current = cells_[size_t(currentCell_)];
    const uint32_t elapsed = pts > current.startPts ? pts - current.startPts : 0;

    CVOBU& nav = *navPacks_.back();
    uint8_t* img = nav.Data();
    std::memset(img, 0, kSectorSize);
    std::memcpy(img, packTemplate_.data(), packTemplate_.size());
    PutBE32(img, NAV_PACK::PCI_PACKET, 0x000001BF);
    PutBE16(img, NAV_PACK::PCI_PACKET + 4, NAV_PACK::PCI_LENGTH);
    img[NAV_PACK::PCI_SUBSTREAM] = 0x00;
    PutBE32(img, NAV_PACK::DSI_PACKET, 0x000001BF);
    PutBE16(img, NAV_PACK::DSI_PACKET + 4, NAV_PACK::DSI_LENGTH);
    img[NAV_PACK::DSI_SUBSTREAM] = 0x01;

    if (navIndex == 0) firstVobuPts_ = pts;
    nav.PutPci32(PCI::NV_PCK_LBN, own);
    nav.PutPci32(PCI::VOBU_S_PTM, pts);
    nav.PutPci32(PCI::VOBU_E_PTM, pts + 45000);
    PutBcdTime(nav.Pci() + PCI::E_ELTM, elapsed, framesPerSecond_);

    const double scr = double(own) * kScrStep + scrBase_;
    nav.PutDsi32(DSI::NV_PCK_SCR, uint32_t(scr / 300.0));
    nav.PutDsi32(DSI::NV_PCK_LBN, own);
    nav.PutDsi32(DSI::VOBU_EA, 0xFF);
    nav.PutDsi16(DSI::VOBU_VOB_IDN, 1);
    nav.Dsi()[DSI::VOBU_C_IDN] = uint8_t(currentCell_ + 1);
    PutBcdTime(nav.Dsi() + DSI::C_ELTM, elapsed, framesPerSecond_);
    nav.PutDsi32(DSI::VOB_V_S_PTM, firstVobuPts_);
    nav.PutDsi32(DSI::NXT_VIDEO, kSriEndOfCellVideo);
    nav.PutDsi32(DSI::NXT_VOBU, kSriEndOfCell);
    for (int i = 0; i < DSI::SEARCH_ENTRIES; ++i) {
        nav.PutDsi32(DSI::FWDA + 4 * size_t(i), kSriEndOfCell);
        nav.PutDsi32(DSI::BWDA + 4 * size_t(i), kSriEndOfCell);
    }
    if (navIndex == 0) {
        nav.PutDsi32(DSI::PREV_VOBU, kSriEndOfCell);
        nav.PutDsi32(DSI::PREV_VIDEO, kSriEndOfCellVideo);
    } else {
        CVOBU& prev = *navPacks_[size_t(navIndex) - 1];
        const uint32_t distance = own - prev.GetSector();
        nav.PutDsi32(DSI::PREV_VOBU, kSriForward + distance);
        nav.PutDsi32(DSI::PREV_VIDEO, kSriForward + distance);
        prev.PutPci32(PCI::VOBU_E_PTM, pts);
        prev.PutDsi32(DSI::VOBU_EA, distance - 1);
        // At a cell boundary the previous VOBU keeps its end-of-cell pointers.
        if (!switched) {
            prev.PutDsi32(DSI::NXT_VIDEO, kSriForward + distance);
            prev.PutDsi32(DSI::NXT_VOBU, kSriForward + distance);
        }
    }
    if (subtitleOpen_) nav.PutDsi32(DSI::SP_SYNCA, kSpSyncPresent);
    audioSyncPending_ = 1;
    subpictureSyncPending_ = 1;

    PutScr(img + 4, uint64_t(int64_t(scr)));
    std::memcpy(pack_.data(), img, kSectorSize);
}

// A new picture starts in this packet when its DTS differs from the last one
// seen; the packet before it ends the preceding picture.
void CDVDMplex::NoteVideoPacket(uint32_t dts) {
    if (navPacks_.empty()) return;
    CVOBU& nav = *navPacks_.back();
    const bool firstPacket = refPictureStage_ == 0;
    if (!firstPacket && dts == lastVobuDts_) return;
    lastVobuDts_ = dts;
    ++refPictureStage_;
    static constexpr size_t kRefFields[3] = {DSI::VOBU_1STREF_EA, DSI::VOBU_2NDREF_EA, DSI::VOBU_3RDREF_EA};
    if (refPictureStage_ >= 2 && refPictureStage_ <= 4) {
        const int64_t rel = int64_t(sectorCounter_) - int64_t(nav.GetSector()) - 1;
        nav.PutDsi32(kRefFields[refPictureStage_ - 2], uint32_t(rel > 0 ? rel : 0));
    }
}

void CDVDMplex::FinishTitle() {
    if (currentCell_ < int(cells_.size()) - 1) cells_.resize(size_t(currentCell_) + 1);
    CCELL& cell = cells_[size_t(currentCell_)];
    // The title ends when its last picture has been shown, one picture
    // period after that picture's time stamp.
    const uint32_t endPts = currentPts_ + (framesPerSecond_ == 25 ? 3600u : 3003u);
    cell.endPts = endPts;
    cell.lastSector = int(sectorCounter_) - 1;
    cell.lastVobu = int(navPacks_.size()) - 1;
    for (const CCELL& c : cells_)
        if (c.lastVobu >= 0) PutEndOfCellPointers(*navPacks_[size_t(c.lastVobu)]);
    CVOBU& last = *navPacks_.back();
    last.PutPci32(PCI::VOBU_E_PTM, endPts);
    last.PutDsi32(DSI::VOBU_EA, sectorCounter_ - last.GetSector() - 1);
    for (auto& nav : navPacks_) nav->PutDsi32(DSI::VOB_V_E_PTM, endPts);
}

int CDVDMplex::RewriteNavigationPacks() {
    if (progress_) progress_->SetCaption(GetText(text::kDvdCreatingVideoData));
    FILE* f = nullptr;
    int openPart = 0;
    int failed = 0;
    const int count = int(navPacks_.size());
    for (int i = 0; i < count && !failed; ++i) {
        if (progress_ && i % 10 == 0) progress_->Update(i, count);
        const CVOBU& nav = *navPacks_[size_t(i)];
        uint32_t sector = nav.GetSector();
        int part = 1;
        while (part < partCount_ && sector >= partSectors_[size_t(part)]) sector -= partSectors_[size_t(part++)];
        if (part != openPart) {
            if (f && std::fclose(f) != 0) failed = Fail(FormatText(text::kDvdCannotWrite, VobPath(openPart))) + 1;
            f = std::fopen(VobPath(part).c_str(), "r+b");
            openPart = part;
            if (!f) {
                failed = Fail(FormatText(text::kDvdCannotWrite, VobPath(part))) + 1;
                break;
            }
        }
        if (std::fseek(f, long(sector) * kSectorSize, SEEK_SET) != 0 ||
            std::fwrite(nav.Data(), 1, kSectorSize, f) != size_t(kSectorSize))
            failed = Fail(FormatText(text::kDvdCannotWrite, VobPath(part))) + 1;
    }
    if (f && std::fclose(f) != 0 && !failed) failed = Fail(FormatText(text::kDvdCannotWrite, VobPath(openPart))) + 1;
    if (progress_) progress_->Update(count, count);
    return failed ? 0 : 1;
}

}  // namespace lumivale
