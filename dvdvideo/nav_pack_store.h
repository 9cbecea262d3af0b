#pragma once
// The navigation packs of a title being written, without holding them all:
// the last few stay in memory, where the multiplexer still fills in their
// fields as later packs come; older ones are set aside, in order, in a
// nameless file beside the VOB files, and come back once when the title is
// complete and each pack gets its last fields before it is written over its
// first copy. What the IFO and the search pointers need of every pack (its
// sector, start time and cell) is kept in a small table. A two-hour title
// so holds 8 packs and 14 400 table rows instead of 30 MB of packs.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dvdvideo/vobu.h"

namespace lumivale {

class CNavPackStore {
public:
    // Packs held in memory, the newest last.
    static constexpr int kRecentPacks = 8;

    struct Entry {
        uint32_t sector = 0;
        uint32_t startPts = 0;
        uint8_t cell = 0;  // VOBU_C_IDN
    };

    CNavPackStore() = default;
    ~CNavPackStore();
    CNavPackStore(const CNavPackStore&) = delete;
    CNavPackStore& operator=(const CNavPackStore&) = delete;

    // Forgets every pack; packs set aside go to a file made at `spillPath`
    // and unlinked at once (all stay in memory when it cannot be made).
    void Reset(const std::string& spillPath);
    // A new pack at the end. False when the oldest held pack could not be
    // set aside.
    bool Add();
    int Count() const { return first_ + int(recent_.size()); }
    bool Empty() const { return Count() == 0; }
    CVOBU& Back() { return recent_.back(); }
    // Pack `index` while it is held, else nullptr.
    CVOBU* Held(int index);
    // The sector, start time and cell of pack `index`.
    Entry At(int index) const;
    // Every pack in order, those set aside read back. False when one could
    // not be read back or `visit` returns false.
    bool ForEach(const std::function<bool(int index, CVOBU& pack)>& visit);

private:
    static Entry EntryOf(const CVOBU& pack);
    void CloseSpill();

    std::deque<CVOBU> recent_;
    int first_ = 0;  // index of recent_.front()
    std::vector<Entry> entries_;  // of the packs set aside
    FILE* spill_ = nullptr;
    std::string spillPath_;
};

}  // namespace lumivale
