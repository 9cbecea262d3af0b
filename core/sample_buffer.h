#pragma once
// The blocking byte queue between a decoding thread (the producer) and the
// build thread (the consumer): one ring (2 MiB unless Init is told
// otherwise), one lock and two events.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/aligned_buffer.h"

namespace lumivale {

class CSampleBuffer {
public:
    static constexpr int kCapacity = 2097152;
    // How long a reader waits for data before it gives the stream up.
    static constexpr int kWaitMs = 90000;
    static constexpr int kLiveWaitMs = 1000;

    CSampleBuffer();
    CSampleBuffer(const CSampleBuffer&) = delete;
    CSampleBuffer& operator=(const CSampleBuffer&) = delete;

    // Allocates the ring (again only when it must grow) and clears
    // positions, counts and flags. Non-zero on success.
    int Init(int capacity = kCapacity);
    // Empties the queue and clears the end and abort flags (after a seek).
    void Reset();

    // Copies n bytes in, waiting without a time limit until they fit.
    // Returns n, or 0 at once when n exceeds the capacity or on abort.
    int Write(int n, const uint8_t* source);
    // The same for a record in two pieces (a header and its data), copied
    // in as one: the reader never sees the header without its data.
    // Returns headBytes + n, or 0 as Write does.
    int Write(int headBytes, const uint8_t* head, int n, const uint8_t* source);
    // All or nothing: waits until n bytes are filled (or the end flag is set)
    // and copies them out. Returns n, or 0 on end (the remainder shorter than n
    // is dropped), abort, or a wait that timed out (which ends the stream).
    int Read(int n, uint8_t* destination);
    // Like Read but takes what is there: waits for at least one byte and
    // returns up to n. For byte streams (AC-3) whose tail must not be lost.
    int ReadSome(int n, uint8_t* destination);

    // Records of one size in a ring that holds a whole number of them never
    // wrap, so they can be filled and read where they lie, without a copy.
    // The producer: the place of the next n bytes when they are free now
    // (it does not wait), else nullptr; fill it, then Commit(n).
    uint8_t* WriteSpace(int n);
    void Commit(int n);
    // The consumer: waits as Read does for n bytes and returns where they
    // lie, or nullptr as Read returns 0 (and for bytes that wrap, which
    // records sized as above never do). Release(n) when done with them; the
    // producer cannot touch them before.
    const uint8_t* ReadSpan(int n);
    void Release(int n);

    // The producer has delivered everything; wakes a waiting reader.
    void SetEnd();
    // Stops both sides: wakes a blocked writer and a blocked reader.
    void Abort();
    // Live sources (capture) wait 1 s for data instead of 90 s.
    void SetLive(bool live);
    // Overrides the wait limits (tests use short waits).
    void SetWaitLimits(int normalMs, int liveMs);

    int Capacity() const { return capacity_; }
    bool IsEnded() const;
    bool IsAborted() const;
    int Filled() const;

private:
    // Waits for `want` filled bytes; returns false when the caller must give up
    // (end with too little data, abort, or time-out).
    bool WaitForData(std::unique_lock<std::mutex>& lock, int want);
    void CopyOut(int n, uint8_t* destination);
    void CopyIn(int n, const uint8_t* source);

    AlignedPtr<uint8_t> ring_;
    int allocated_ = 0;
    int capacity_ = kCapacity;
    int readPos_ = 0;
    int writePos_ = 0;
    int filled_ = 0;
    int free_ = kCapacity;
    bool end_ = false;
    bool abort_ = false;
    bool live_ = false;
    int waitMs_ = kWaitMs;
    int liveWaitMs_ = kLiveWaitMs;
    mutable std::mutex lock_;
    std::condition_variable spaceEvent_;
    std::condition_variable dataEvent_;
};

}  // namespace lumivale
