#pragma once
// Reading a sector source ahead of its consumer: a thread of its own reads
// batch after batch into a small ring of buffers while the consumer writes
// the batches it already has (to an image file, to a recorder), so reading
// and writing overlap. The consumer takes the batches in order.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/aligned_buffer.h"
#include "discimage/sector_source.h"

namespace lumivale {

class CSectorReadAhead {
public:
    struct SBatch {
        uint32_t lba = 0;             // first sector of the batch
        uint32_t count = 0;           // sectors read into `data`
        const uint8_t* data = nullptr;
        // false: the source failed at sector lba + count (the sectors before
        // it are in `data`); no batch follows.
        bool ok = false;
    };

    // Sectors 0 .. source.SectorCount()-1 in batches of `batchSectors`
    // (the last may be shorter), at most `depth` (>= 2) batches held at a
    // time. A batch that fails to read is read again in pieces of
    // `pieceSectors`, so that the failure is placed at the piece. The source
    // is read only on the reading thread until this object is destroyed.
    CSectorReadAhead(CSectorSource& source, uint32_t batchSectors, uint32_t pieceSectors, int depth);
    // Stops reading and waits for the thread.
    ~CSectorReadAhead();
    CSectorReadAhead(const CSectorReadAhead&) = delete;
    CSectorReadAhead& operator=(const CSectorReadAhead&) = delete;

    // Waits for the next batch; false when every batch has been taken or the
    // one before failed. The batch's data stays valid until the next call.
    bool Next(SBatch& batch);

private:
    void Read();

    CSectorSource& source_;
    const uint32_t total_;
    const uint32_t batchSectors_;
    const uint32_t pieceSectors_;
    const uint32_t depth_;
    AlignedPtr<uint8_t> buffers_;
    std::vector<SBatch> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t filled_ = 0;    // batches the reader has finished
    uint64_t taken_ = 0;     // batches handed to the consumer
    bool readerDone_ = false;
    bool stop_ = false;
    std::thread reader_;
};

}  // namespace lumivale
