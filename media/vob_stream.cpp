/*
 * Serves a title as one byte stream. The constructor copies the title set's spans, parts and first
 * block, and SetPointer and Read move through stream positions under a recursive lock. ReadAt maps
 * a position onto the spans, and ReadParts maps span bytes onto VOB part files, keeping one file
 * open between calls.
 */
#include "media/vob_stream.h"

#include <algorithm>
#include <cstring>

namespace lumivale {

CVobStream::CVobStream(const CTitleSet& titleSet)
    : firstBlock_(AllocAligned<uint8_t>(kFirstBlockAllocation)),
      totalLength_(titleSet.totalSize),
      spans_(titleSet.spans),
      parts_(titleSet.parts) {
    // A record made by hand may name no span: the title is then everything
    // from its start offset.
    if (spans_.empty()) spans_.push_back({titleSet.startOffset, totalLength_});
    // Only kMaxParts parts are read; bytes recorded beyond them read as the end of the stream.
    if (parts_.size() > CTitleSet::kMaxParts) parts_.resize(CTitleSet::kMaxParts);
    size_t n = std::min<size_t>(titleSet.firstBlock.size(), CTitleSet::kFirstBlockBytes);
    if (n) std::memcpy(firstBlock_.get(), titleSet.firstBlock.data(), n);
}

CVobStream::~CVobStream() { CloseCached(); }

void CVobStream::CloseCached() {
    if (cachedFile_) std::fclose(cachedFile_);
    cachedFile_ = nullptr;
    cachedIndex_ = -1;
}

// Non-zero on failure; a position equal to the length is allowed, and reads there return nothing.
int CVobStream::SetPointer(int64_t position) {
    std::lock_guard guard(lock_);
    if (position < 0 || position > totalLength_) return 1;
    position_ = position;
    return 0;
}

int64_t CVobStream::Size() {
    std::lock_guard guard(lock_);
    return totalLength_;
}

// The stream's first 64 KiB come from the copy taken at construction, overlaying what the files
// returned. align is ignored, the result is always 0, and the byte count goes to *count.
int CVobStream::Read(uint8_t* buffer, int bytes, int /*align*/, int* count) {
    // The mutex is recursive, so a caller already holding Lock() can still call Read.
    std::lock_guard guard(lock_);
    int64_t p = position_;
    int got = bytes > 0 ? ReadAt(buffer, bytes) : 0;
    if (p >= 0 && p < CTitleSet::kFirstBlockBytes) {
        int n = static_cast<int>(std::min<int64_t>(got, CTitleSet::kFirstBlockBytes - p));
        if (n > 0) std::memcpy(buffer, firstBlock_.get() + p, n);
    }
    if (count) *count = got;
    return 0;
}

// Example: with spans {1000, 500} and {5000, 300}, position 600 skips the first span (stream bytes
// 0 to 499) and reads at most 200 bytes from absolute 5100. A short read ends the walk, with
// position_ just after the bytes read.
int CVobStream::ReadAt(uint8_t* buffer, int bytes) {
    int total = 0;
    int64_t spanStart = 0;  // the stream position of the span's first byte
    for (const VobSpan& span : spans_) {
        if (bytes <= 0) break;
        const int64_t within = position_ - spanStart;
        spanStart += span.length;
        if (within >= span.length) continue;
        const int want = static_cast<int>(std::min<int64_t>(bytes, span.length - within));
        const int got = ReadParts(span.offset + within, buffer, want);
        position_ += got;
        total += got;
        buffer += got;
        bytes -= got;
        if (got < want) break;
    }
    return total;
}

// Example: parts of 1000 bytes each (cumulativeEnd 1000 and 2000) with absolute 1500 read part 1
// from its byte 500; an offset past the last part reads nothing.
int CVobStream::ReadParts(int64_t a, uint8_t* buffer, int bytes) {
    int total = 0;
    while (bytes > 0) {
        int k = 0;
        while (k < static_cast<int>(parts_.size()) && parts_[k].cumulativeEnd <= a) ++k;
        if (k == static_cast<int>(parts_.size())) break;
        if (k != cachedIndex_) {
            CloseCached();
            cachedFile_ = std::fopen(parts_[k].path.c_str(), "rb");
            if (!cachedFile_) break;
            cachedIndex_ = k;
        }
        int64_t within = k == 0 ? a : a - parts_[k - 1].cumulativeEnd;
        if (fseeko(cachedFile_, within, SEEK_SET) != 0) break;
        size_t got = std::fread(buffer, 1, static_cast<size_t>(bytes), cachedFile_);
        a += static_cast<int64_t>(got);
        total += static_cast<int>(got);
        buffer += got;
        bytes -= static_cast<int>(got);
        // Go on into the next part only when this one ran out, not on a
        // failed read inside it.
        if (got == 0 || k + 1 == static_cast<int>(parts_.size())) break;
        // This stops on a part file shorter than its recorded size.
        if (a < parts_[k].cumulativeEnd) break;
    }
    return total;
}

}  // namespace lumivale
