#pragma once
// A seekable byte stream that the media decoder reads instead of a file: the
// narrow door through which our own readers (the DVD title-set stream) hand
// bytes to FFmpeg's demuxers.

#include <cstdint>

namespace lumivale {

class CAsyncStream {
public:
    virtual ~CAsyncStream() = default;
    // Moves the read position. Returns 0 when it was set and 1 when it was
    // refused (negative or beyond the length; the length itself is allowed).
    virtual int SetPointer(int64_t position) = 0;
    // Reads up to `bytes` at the current position and advances it; the count
    // read goes to *count (0 at the end). Returns 0.
    virtual int Read(uint8_t* buffer, int bytes, int align, int* count) = 0;
    // Total length in bytes.
    virtual int64_t Size() = 0;
    virtual int Alignment() { return 1; }
    // Holds the stream for a caller that needs several calls to go together.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

}  // namespace lumivale
