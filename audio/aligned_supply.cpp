/*
 * Wraps another supply and throws away the start of its sound before handing anything out: first a
 * count of bytes, read straight from the source, then a count of whole AC-3 frames, found by
 * scanning for headers in a held buffer. Bytes read ahead during that scan go out next, before
 * reads pass straight to the source. Reset clears both counts, so it comes before SkipBytes or
 * SkipAc3Frames.
 */
#include "audio/aligned_supply.h"

#include <algorithm>
#include <cstring>

#include "audio/ac3_framer.h"

namespace lumivale {

void CAlignedSupply::Reset() {
    skipBytes_ = 0;
    skipFrames_ = 0;
    held_.clear();
    heldAt_ = 0;
}

bool CAlignedSupply::Fill(size_t bytes) {
    // Reads 4096-byte chunks until `bytes` lie past heldAt_; false when the source ends first,
    // with what was read still held.
    while (held_.size() - heldAt_ < bytes) {
        uint8_t chunk[4096];
        const int n = source_.ReadPcm(chunk, int(sizeof chunk));
        if (n <= 0) return false;
        held_.insert(held_.end(), chunk, chunk + n);
    }
    return true;
}

int CAlignedSupply::ReadPcm(uint8_t* dest, int bytes) {
    while (skipBytes_ > 0) {
        uint8_t scratch[16384];
        const int n = source_.ReadPcm(scratch, int(std::min<int64_t>(skipBytes_, sizeof scratch)));
        if (n <= 0) return 0;
        skipBytes_ -= n;
    }
    while (skipFrames_ > 0) {
        // Find the next frame header, then drop the whole frame.
        if (!Fill(8)) return 0;
        const Ac3Header h = ParseAc3Header(&held_[heldAt_]);
        // No header starts at this byte, so the search moves on one byte.
        if (h.frameBytes <= 0) {
            ++heldAt_;
            continue;
        }
        if (!Fill(size_t(h.frameBytes))) return 0;
        heldAt_ += size_t(h.frameBytes);
        --skipFrames_;
        // Once over 64 KiB has been consumed, the used front of held_ is erased, so skipping many
        // frames does not grow the buffer without end.
        if (heldAt_ > 65536) {
            held_.erase(held_.begin(), held_.begin() + long(heldAt_));
            heldAt_ = 0;
        }
    }
    // Bytes held past the last skipped frame are handed out before the source is read again;
    // otherwise they would be lost.
    if (heldAt_ < held_.size()) {
        const int n = int(std::min<size_t>(size_t(bytes), held_.size() - heldAt_));
        std::memcpy(dest, held_.data() + heldAt_, size_t(n));
        heldAt_ += size_t(n);
        return n;
    }
    return source_.ReadPcm(dest, bytes);
}

}  // namespace lumivale
