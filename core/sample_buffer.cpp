/*
 * A byte ring shared by writer and reader threads under one mutex, with free_ plus filled_ equal
 * to capacity_. Write waits on spaceEvent_ until a whole block fits, Read waits on dataEvent_
 * until enough bytes are there, and each side notifies the other after moving its position.
 * WriteSpace/Commit and ReadSpan/Release work on a contiguous span in place. Init must come first;
 * SetEnd and Abort wake waiters, Reset makes the ring reusable.
 */
#include "core/sample_buffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace lumivale {

CSampleBuffer::CSampleBuffer() = default;

int CSampleBuffer::Init(int capacity) {
    if (capacity <= 0) return 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A smaller capacity keeps the larger block already allocated.
        if (!ring_ || capacity > allocated_) {
            try {
                ring_ = AllocAligned<uint8_t>(size_t(capacity));
            } catch (const std::bad_alloc&) {
                ring_.reset();
                allocated_ = 0;
                return 0;
            }
            allocated_ = capacity;
        }
        capacity_ = capacity;
    }
    // Reset runs after the lock is released because it takes the same non-recursive mutex.
    Reset();
    return 1;
}

void CSampleBuffer::Reset() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        readPos_ = writePos_ = filled_ = 0;
        free_ = capacity_;
        end_ = abort_ = false;
    }
    spaceEvent_.notify_all();
}

int CSampleBuffer::Write(int n, const uint8_t* source) { return Write(0, nullptr, n, source); }

int CSampleBuffer::Write(int headBytes, const uint8_t* head, int n, const uint8_t* source) {
    headBytes = std::max(headBytes, 0);
    if (n <= 0 && headBytes == 0) return 0;
    n = std::max(n, 0);
    const int total = headBytes + n;
    std::unique_lock<std::mutex> lock(lock_);
    // A block larger than capacity_ would wait forever: capacity 4096 with a 4-byte head and 4096
    // bytes returns 0.
    if (total > capacity_ || abort_ || !ring_) return 0;
    // The lock is released while waiting, so the reader can make room.
    spaceEvent_.wait(lock, [&] { return abort_ || free_ >= total; });
    if (abort_) return 0;
    // Head and body go in under one lock and one count update, so a reader sees both or neither.
    CopyIn(headBytes, head);
    CopyIn(n, source);
    free_ -= total;
    filled_ += total;
    lock.unlock();
    dataEvent_.notify_all();
    return total;
}

void CSampleBuffer::CopyIn(int n, const uint8_t* source) {
    if (n <= 0) return;
    // Example: capacity 100, writePos_ 90, n 20: ten bytes go to 90..99, ten to 0..9, and
    // writePos_ becomes 10.
    const int first = std::min(n, capacity_ - writePos_);
    std::memcpy(ring_.get() + writePos_, source, first);
    std::memcpy(ring_.get(), source + first, n - first);
    writePos_ = (writePos_ + n) % capacity_;
}

bool CSampleBuffer::WaitForData(std::unique_lock<std::mutex>& lock, int want) {
    while (!abort_ && !end_ && filled_ < want) {
        auto limit = std::chrono::milliseconds(live_ ? liveWaitMs_ : waitMs_);
        // wait_for with a predicate returns false only when the limit passes with the condition
        // unmet.
        if (!dataEvent_.wait_for(lock, limit, [&] { return abort_ || end_ || filled_ >= want; })) {
            // A producer that stalls this long is treated as finished, so the
            // build ends the audio instead of hanging.
            abort_ = true;
            end_ = true;
            lock.unlock();
            spaceEvent_.notify_all();
            lock.lock();
            return false;
        }
    }
    // Abort wins over data already there. After the end, fewer than want bytes give false, so Read
    // returns 0 rather than a short block, and ReadSome can still drain the rest.
    if (abort_) return false;
    return filled_ >= want;
}

void CSampleBuffer::CopyOut(int n, uint8_t* destination) {
    int first = std::min(n, capacity_ - readPos_);
    std::memcpy(destination, ring_.get() + readPos_, first);
    std::memcpy(destination + first, ring_.get(), n - first);
    readPos_ = (readPos_ + n) % capacity_;
    filled_ -= n;
    free_ += n;
}

int CSampleBuffer::Read(int n, uint8_t* destination) {
    if (n <= 0 || n > capacity_) return 0;
    std::unique_lock<std::mutex> lock(lock_);
    if (!ring_ || !WaitForData(lock, n)) return 0;
    CopyOut(n, destination);
    lock.unlock();
    spaceEvent_.notify_all();
    return n;
}

int CSampleBuffer::ReadSome(int n, uint8_t* destination) {
    if (n <= 0) return 0;
    std::unique_lock<std::mutex> lock(lock_);
    if (!ring_) return 0;
    WaitForData(lock, 1);
    if (abort_ || filled_ == 0) return 0;
    int got = std::min(n, filled_);
    CopyOut(got, destination);
    lock.unlock();
    spaceEvent_.notify_all();
    return got;
}

uint8_t* CSampleBuffer::WriteSpace(int n) {
    std::lock_guard<std::mutex> guard(lock_);
    // Only a span that does not cross the ring's end is given: capacity 100, writePos_ 90, n 20
    // gives nullptr even with room free. The caller fills it, then calls Commit(n).
    if (n <= 0 || !ring_ || abort_ || free_ < n || writePos_ + n > capacity_) return nullptr;
    return ring_.get() + writePos_;
}

void CSampleBuffer::Commit(int n) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (n <= 0 || abort_ || free_ < n || writePos_ + n > capacity_) return;
        writePos_ = (writePos_ + n) % capacity_;
        free_ -= n;
        filled_ += n;
    }
    dataEvent_.notify_all();
}

const uint8_t* CSampleBuffer::ReadSpan(int n) {
    if (n <= 0 || n > capacity_) return nullptr;
    std::unique_lock<std::mutex> lock(lock_);
    // The span stays filled until Release(n); nothing is consumed here.
    if (!ring_ || !WaitForData(lock, n) || readPos_ + n > capacity_) return nullptr;
    return ring_.get() + readPos_;
}

void CSampleBuffer::Release(int n) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Releasing more than is filled is ignored.
        if (n <= 0 || filled_ < n) return;
        readPos_ = (readPos_ + n) % capacity_;
        filled_ -= n;
        free_ += n;
    }
    spaceEvent_.notify_all();
}

void CSampleBuffer::SetEnd() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        end_ = true;
    }
    dataEvent_.notify_all();
}

void CSampleBuffer::Abort() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        abort_ = true;
    }
    dataEvent_.notify_all();
    spaceEvent_.notify_all();
}

// Chooses which wait limit WaitForData applies, read anew at each wait.
void CSampleBuffer::SetLive(bool live) {
    std::lock_guard<std::mutex> guard(lock_);
    live_ = live;
}

void CSampleBuffer::SetWaitLimits(int normalMs, int liveMs) {
    std::lock_guard<std::mutex> guard(lock_);
    waitMs_ = normalMs;
    liveWaitMs_ = liveMs;
}

bool CSampleBuffer::IsEnded() const {
    std::lock_guard<std::mutex> guard(lock_);
    return end_;
}

bool CSampleBuffer::IsAborted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return abort_;
}

int CSampleBuffer::Filled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return filled_;
}

}  // namespace lumivale
