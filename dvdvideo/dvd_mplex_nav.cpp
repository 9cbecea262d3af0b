// Navigation packs of CDVDMplex: one per VOBU, built when the VOBU starts,
// patched as later packs supply their fields, and written over their first
// copies once the title is complete.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/diag_log.h"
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

int CDVDMplex::StartVobu() {
    if (navPacks_.Count() >= kMaxNavPacks) return Fail(EDvdError::kTooManyVobus);
    if (!navPacks_.Add()) return Fail(EDvdError::kCannotWrite, folder_);
    // A part always begins with a navigation pack, so splitting is decided here.
    if (partBytes_ >= splitBytes_ && partCount_ < kMaxVobParts) {
        if (!ClosePart()) return 0;
        if (!OpenPart(partCount_ + 1)) return 0;
    }
    BuildNavigationPack();
    if (!WritePack()) return 0;
    return 1;
}

void CDVDMplex::BuildNavigationPack() {
    const uint32_t own = sectorCounter_;
    const uint32_t pts = currentPts_;
    const int navIndex = navPacks_.Count() - 1;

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

    CVOBU& nav = navPacks_.Back();
    uint8_t* img = nav.Data();
    std::memset(img, 0, kSectorSize);
    std::memcpy(img, packTemplate_.data(), packTemplate_.size());
    nav.PutPacketHeaders();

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
        // The pack before is always still held.
        CVOBU& prev = *navPacks_.Held(navIndex - 1);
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

// The video packet about to be written at sectorCounter_ carries these bytes.
// A VOBU's first three reference pictures (I or P) end in the packs that hold
// their last bytes; those packs' addresses, relative to the VOBU's navigation
// pack, are its VOBU_1STREF_EA, 2NDREF_EA and 3RDREF_EA.
void CDVDMplex::NoteVideoPacket(const uint8_t* payload, int n) {
    endedPictures_.clear();
    pictures_.Scan(payload, n, navPacks_.Count() - 1, endedPictures_);
    NoteEndedPictures(sectorCounter_);
    lastVideoSector_ = sectorCounter_;
}

void CDVDMplex::NoteEndedPictures(uint32_t sector) {
    static constexpr size_t kRefFields[3] = {DSI::VOBU_1STREF_EA, DSI::VOBU_2NDREF_EA, DSI::VOBU_3RDREF_EA};
    for (const CPictureScanner::CEnded& picture : endedPictures_) {
        if (picture.type != 1 && picture.type != 2) continue;
        if (picture.tag < 0 || picture.tag >= navPacks_.Count()) continue;
        if (picture.tag != refVobu_) {
            refVobu_ = picture.tag;
            refCount_ = 0;
        }
        if (refCount_ >= 3) continue;
        // A picture ends in its own VOBU or the next: its pack is held.
        CVOBU* held = navPacks_.Held(picture.tag);
        if (!held) {
            Log("multiplexer: a picture of VOBU %d ended after its pack was set aside", picture.tag);
            continue;
        }
        CVOBU& nav = *held;
        const uint32_t end = picture.lastByte >= 0 ? sector : lastVideoSector_;
        nav.PutDsi32(kRefFields[refCount_++], end - nav.GetSector());
    }
}

void CDVDMplex::FinishTitle() {
    endedPictures_.clear();
    pictures_.Finish(endedPictures_);
    NoteEndedPictures(lastVideoSector_);
    if (currentCell_ < int(cells_.size()) - 1) cells_.resize(size_t(currentCell_) + 1);
    CCELL& cell = cells_[size_t(currentCell_)];
    // The title ends when its last picture has been shown, one picture
    // period after that picture's time stamp. The time stamp last read is
    // that of the picture the last packet began with; later pictures may
    // have ended in the same packet.
    uint32_t lastPts = currentPts_;
    const uint32_t sourceLast = video_->LastPts();
    if (sourceLast < kEndOfStream) lastPts = std::max(lastPts, VideoTime(sourceLast));
    const uint32_t endPts = lastPts + (framesPerSecond_ == 25 ? 3600u : 3003u);
    cell.endPts = endPts;
    cell.lastSector = int(sectorCounter_) - 1;
    cell.lastVobu = navPacks_.Count() - 1;
    CVOBU& last = navPacks_.Back();
    last.PutPci32(PCI::VOBU_E_PTM, endPts);
    last.PutDsi32(DSI::VOBU_EA, sectorCounter_ - last.GetSector() - 1);
    // What every pack still lacks (the title's end, the end-of-cell and
    // search pointers) goes in as each is written over its first copy.
    titleEndPts_ = endPts;
}

// VOBU_SRI: for each VOBU, the VOBUs playing 0.5 s to 120 s later (FWDA, the
// farthest first) and earlier (BWDA, the nearest first), within its cell.
// A player's fast forward and rewind step through these. An entry is the
// relative address with the "has video" flag, or "none" when the time lies
// outside the cell.
void CDVDMplex::PutSearchPointers(const CCELL& cell, int i, CVOBU& nav, const std::vector<uint32_t>& starts) const {
    static constexpr int kForward[DSI::SEARCH_ENTRIES] = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10,
                                                          9,   8,   7,  6,  5,  4,  3,  2,  1};
    const int first = cell.firstVobu;
    const int last = std::min(cell.lastVobu, navPacks_.Count() - 1);
    // The VOBU of the cell playing at time t (the last starting at or before it).
    const auto cellBegin = starts.begin() + first, cellEnd = starts.begin() + last + 1;
    auto playingAt = [&](int64_t t) {
        const auto it =
            std::upper_bound(cellBegin, cellEnd, t, [](int64_t v, uint32_t s) { return v < int64_t(s); });
        return first + int(it - cellBegin) - 1;
    };
    const int64_t now = starts[size_t(i)];
    const uint32_t own = nav.GetSector();
    for (int k = 0; k < DSI::SEARCH_ENTRIES; ++k) {
        const int64_t step = int64_t(kForward[k]) * 45000;
        uint32_t forward = kSriEndOfCell;
        if (now + step < int64_t(cell.endPts)) {
            const int j = std::max(playingAt(now + step), i + 1);
            if (j <= last) forward = kSriForward | (navPacks_.At(j).sector - own);
        }
        nav.PutDsi32(DSI::FWDA + 4 * size_t(k), forward);
        // BWDA runs the other way: 0.5 s back first, 120 s back last.
        uint32_t backward = kSriEndOfCell;
        if (now - step >= int64_t(starts[size_t(first)])) {
            const int j = std::min(playingAt(now - step), i - 1);
            if (j >= first) backward = kSriForward | (own - navPacks_.At(j).sector);
        }
        nav.PutDsi32(DSI::BWDA + 4 * size_t(DSI::SEARCH_ENTRIES - 1 - k), backward);
    }
}

int CDVDMplex::RewriteNavigationPacks() {
    if (progress_) progress_->SetCaption(GetText(text::kDvdCreatingVideoData));
    const int count = navPacks_.Count();
    std::vector<uint32_t> starts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) starts[size_t(i)] = navPacks_.At(i).startPts;
    // The VOBU holding the sequence end code names the end of the sequence.
    const int sequenceEnd = pictures_.SequenceEndTag();
    FILE* f = nullptr;
    int openPart = 0;
    int failed = 0;
    const bool visited = navPacks_.ForEach([&](int i, CVOBU& nav) {
        if (progress_ && i % 10 == 0) progress_->Update(i, count);
        // The last fields, in the order they always went in: the end-of-cell
        // pointers first, the search pointers of the cells over them.
        for (const CCELL& c : cells_)
            if (c.lastVobu == i) PutEndOfCellPointers(nav);
        nav.PutDsi32(DSI::VOB_V_E_PTM, titleEndPts_);
        if (i == sequenceEnd) nav.PutPci32(PCI::VOBU_SE_E_PTM, titleEndPts_);
        for (const CCELL& c : cells_)
            if (c.firstVobu >= 0 && c.lastVobu >= c.firstVobu && i >= c.firstVobu &&
                i <= std::min(c.lastVobu, count - 1))
                PutSearchPointers(c, i, nav, starts);

        uint32_t sector = nav.GetSector();
        int part = 1;
        while (part < partCount_ && sector >= partSectors_[size_t(part)]) sector -= partSectors_[size_t(part++)];
        if (part != openPart) {
            if (f && std::fclose(f) != 0) failed = Fail(EDvdError::kCannotWrite, VobPath(openPart)) + 1;
            f = std::fopen(VobPath(part).c_str(), "r+b");
            openPart = part;
            if (!f) {
                failed = Fail(EDvdError::kCannotWrite, VobPath(part)) + 1;
                return false;
            }
        }
        if (std::fseek(f, long(sector) * kSectorSize, SEEK_SET) != 0 ||
            std::fwrite(nav.Data(), 1, kSectorSize, f) != size_t(kSectorSize)) {
            failed = Fail(EDvdError::kCannotWrite, VobPath(part)) + 1;
            return false;
        }
        return true;
    });
    if (!visited && !failed) failed = Fail(EDvdError::kCannotWrite, folder_) + 1;
    if (f && std::fclose(f) != 0 && !failed) failed = Fail(EDvdError::kCannotWrite, VobPath(openPart)) + 1;
    if (progress_) progress_->Update(count, count);
    return failed ? 0 : 1;
}

}  // namespace lumivale
