/*
 * Indexes packs globally: indices below first_ were written, one sector each, to the spill file in
 * order, with their Entry kept in entries_; the rest live in recent_. Add spills the oldest once
 * kRecentPacks are held, Held and At resolve an index against first_, and ForEach rereads the file
 * before walking the deque. Reset names the spill path and must come first; Back needs at least
 * one Add.
 */
#include "dvdvideo/nav_pack_store.h"

#include <unistd.h>

#include "core/diag_log.h"
#include "dvdvideo/ifo_layout.h"

namespace lumivale {

CNavPackStore::~CNavPackStore() { CloseSpill(); }

void CNavPackStore::CloseSpill() {
    if (spill_) std::fclose(spill_);
    spill_ = nullptr;
}

void CNavPackStore::Reset(const std::string& spillPath) {
    CloseSpill();
    recent_.clear();
    entries_.clear();
    first_ = 0;
    spillPath_ = spillPath;
}

CNavPackStore::Entry CNavPackStore::EntryOf(const CVOBU& pack) {
    return {pack.GetSector(), pack.GetPci32(PCI::VOBU_S_PTM), pack.Data()[NAV_PACK::DSI + DSI::VOBU_C_IDN]};
}

bool CNavPackStore::Add() {
    if (int(recent_.size()) >= kRecentPacks && !spillPath_.empty()) {
        if (!spill_ && first_ == 0) {
            // Made on first need and nameless at once: it goes with the
            // process, whatever happens to the build.
            spill_ = std::fopen(spillPath_.c_str(), "w+b");
            if (spill_) {
                ::unlink(spillPath_.c_str());
            } else {
                Log("navigation packs: cannot make %s; all stay in memory", spillPath_.c_str());
                // Clearing the path stops further attempts, so recent_ then grows without bound.
                spillPath_.clear();
            }
        }
        if (spill_) {
            const CVOBU& oldest = recent_.front();
            // On a failed write nothing changes and no new pack is added, so Back still returns
            // the previous pack.
            if (std::fwrite(oldest.Data(), 1, kSectorSize, spill_) != size_t(kSectorSize)) return false;
            entries_.push_back(EntryOf(oldest));
            recent_.pop_front();
            ++first_;
        }
    }
    recent_.emplace_back();
    return true;
}

CVOBU* CNavPackStore::Held(int index) {
    if (index < first_ || index >= Count()) return nullptr;
    return &recent_[size_t(index - first_)];
}

CNavPackStore::Entry CNavPackStore::At(int index) const {
    if (index < first_) return entries_[size_t(index)];
    return EntryOf(recent_[size_t(index - first_)]);
}

bool CNavPackStore::ForEach(const std::function<bool(int index, CVOBU& pack)>& visit) {
    if (first_ > 0) {
        // The flush and rewind let the stream be read after writing; each spilled pack is read
        // into one reused CVOBU, so changes visit makes to it are not stored back.
        if (!spill_ || std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0) return false;
        CVOBU pack;
        for (int i = 0; i < first_; ++i) {
            if (std::fread(pack.Data(), 1, kSectorSize, spill_) != size_t(kSectorSize)) return false;
            if (!visit(i, pack)) return false;
        }
    }
    for (int i = first_; i < Count(); ++i)
        if (!visit(i, recent_[size_t(i - first_)])) return false;
    return true;
}

}  // namespace lumivale
