#pragma once
// A DVD title served as one seekable byte stream: the sectors of its cells,
// one after the other, out of its title set's VOB parts, for the media
// decoder to demux.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/aligned_buffer.h"
#include "media/title_set.h"
#include "platform/async_stream.h"

namespace lumivale {

class CVobStream : public CAsyncStream {
public:
    static constexpr int kFirstBlockAllocation = 65552;

    explicit CVobStream(const CTitleSet& titleSet);
    ~CVobStream() override;
    CVobStream(const CVobStream&) = delete;
    CVobStream& operator=(const CVobStream&) = delete;

    int SetPointer(int64_t position) override;
    int Read(uint8_t* buffer, int bytes, int align, int* count) override;
    int64_t Size() override;
    int Alignment() override { return 1; }
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }

    int64_t Position() const { return position_; }

private:
    int ReadAt(uint8_t* buffer, int bytes);
    // Reads up to `bytes` at `absolute` in the concatenated parts, going on
    // into the next part when one runs out.
    int ReadParts(int64_t absolute, uint8_t* buffer, int bytes);
    void CloseCached();

    std::recursive_mutex lock_;
    AlignedPtr<uint8_t> firstBlock_;
    int64_t position_ = 0;
    int64_t totalLength_ = 0;
    std::vector<VobSpan> spans_;
    std::vector<VobPart> parts_;
    int cachedIndex_ = -1;
    FILE* cachedFile_ = nullptr;
};

}  // namespace lumivale
