/*
 * Keeps pending deliveries in a fixed ring: Add appends at head_ + count_ and adds to used_,
 * DrainUntil pops from head_, and Free compares used_ with the capacity Reset sets.
 */
#include "dvdvideo/mux_buffer.h"

namespace lumivale {

void CMuxBuffer::Add(int bytes, uint32_t removalTime) {
    // One slot always stays unused, so at most kEntries - 1 entries are held.
    if (count_ >= kEntries - 1) return;
    ring_[(head_ + count_) % kEntries] = {removalTime, bytes};
    ++count_;
    used_ += bytes;
}

void CMuxBuffer::DrainUntil(uint32_t now) {
    while (count_ > 0 && ring_[head_].removalTime < now) {
        used_ -= ring_[head_].bytes;
        head_ = (head_ + 1) % kEntries;
        --count_;
    }
}

uint32_t CMuxBuffer::HeadTime() const { return count_ > 0 ? ring_[head_].removalTime : 0; }

void CMuxBuffer::Reset(int capacity) {
    capacity_ = capacity;
    head_ = count_ = used_ = 0;
}

}  // namespace lumivale
