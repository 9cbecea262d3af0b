/*
 * Read() runs on its own thread and fills a ring of depth_ batch buffers, while Next() hands the
 * filled batches to the consumer in order. The two sides share filled_, taken_, readerDone_ and
 * stop_ under mutex_ and wake each other through changed_. Batch b always uses ring slot b %
 * depth_.
 */
#include "discimage/sector_read_ahead.h"

#include <algorithm>

namespace lumivale {

namespace {
constexpr size_t kSector = 2048;
}

// Out-of-range arguments are brought into range: batches of at least one sector, pieces of 1 to
// batchSectors_ sectors, and a depth of at least 2.
CSectorReadAhead::CSectorReadAhead(CSectorSource& source, uint32_t batchSectors, uint32_t pieceSectors,
                                   int depth)
    : source_(source),
      total_(source.SectorCount()),
      batchSectors_(std::max<uint32_t>(batchSectors, 1)),
      pieceSectors_(std::clamp<uint32_t>(pieceSectors, 1, batchSectors_)),
      depth_(uint32_t(std::max(depth, 2))),
      buffers_(AllocAligned<uint8_t>(size_t(depth_) * batchSectors_ * kSector)),
      ring_(depth_) {
    // The thread is started only in the body, once every member it touches exists.
    reader_ = std::thread([this] { Read(); });
}

CSectorReadAhead::~CSectorReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

void CSectorReadAhead::Read() {
    for (uint64_t b = 0;; ++b) {
        const uint64_t first = b * batchSectors_;
        if (first >= total_) break;
        {
            // The consumer still holds the batch it took last; the others
            // are free once it asked for the next.
            std::unique_lock<std::mutex> lock(mutex_);
            // With depth 3, batches 0 and 1 are read at once and batch 2 once batch 0 is taken.
            // Batch 3 reuses slot 0, so it waits until batch 1 is taken and batch 0 is given back.
            changed_.wait(lock, [&] { return stop_ || b + 1 < taken_ + depth_; });
            if (stop_) break;
        }
        SBatch& batch = ring_[b % depth_];
        const uint32_t count = uint32_t(std::min<uint64_t>(batchSectors_, total_ - first));
        uint8_t* data = buffers_.get() + (b % depth_) * batchSectors_ * kSector;
        batch.lba = uint32_t(first);
        batch.data = data;
        batch.count = count;
        batch.ok = source_.ReadSectors(batch.lba, count, data) != 0;
        if (!batch.ok) {
            // Keep what reads before the failing piece.
            uint32_t good = 0;
            while (good < count) {
                const uint32_t n = std::min(pieceSectors_, count - good);
                if (!source_.ReadSectors(batch.lba + good, n, data + size_t(good) * kSector)) break;
                good += n;
            }
            batch.count = good;
            batch.ok = good == count;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            filled_ = b + 1;
        }
        changed_.notify_all();
        // No batch is read after a failed one, and Next() stops at it.
        if (!batch.ok) break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readerDone_ = true;
    }
    changed_.notify_all();
}

bool CSectorReadAhead::Next(SBatch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_ > 0 && !ring_[(taken_ - 1) % depth_].ok) return false;
    changed_.wait(lock, [&] { return filled_ > taken_ || readerDone_; });
    // The reader has finished and every batch it published has been taken.
    if (filled_ <= taken_) return false;
    batch = ring_[taken_ % depth_];
    // Taking the next batch gives the previous one's buffer back.
    ++taken_;
    lock.unlock();
    changed_.notify_all();
    return true;
}

}  // namespace lumivale
