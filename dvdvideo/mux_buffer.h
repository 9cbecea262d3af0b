#pragma once
// A decoder-buffer model: bytes delivered to a decoder buffer with the 90 kHz
// time at which the decoder removes them.

#include <array>
#include <cstdint>

namespace lumivale {

class CMuxBuffer {
public:
    static constexpr int kEntries = 512;

    explicit CMuxBuffer(int capacity = 0) : capacity_(capacity) {}

    // Appends an entry; a full ring drops it (the model then under-counts).
    void Add(int bytes, uint32_t removalTime);
    // Removes entries from the oldest while their removal time is below now.
    void DrainUntil(uint32_t now);
    int Used() const { return used_; }
    bool Empty() const { return count_ == 0; }
    // Removal time of the oldest entry (0 when empty).
    uint32_t HeadTime() const;
    int Capacity() const { return capacity_; }
    int Free() const { return capacity_ - used_; }
    // New capacity; the model is emptied.
    void Reset(int capacity);

private:
    struct Entry {
        uint32_t removalTime;
        int bytes;
    };
    std::array<Entry, kEntries> ring_{};
    int head_ = 0;
    int count_ = 0;
    int used_ = 0;
    int capacity_ = 0;
};

}  // namespace lumivale
