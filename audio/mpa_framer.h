#pragma once
// The framing of an MPEG-1 Layer II stream handed to the multiplexer: the
// bytes taken are scanned for frame headers, each advancing the 90 kHz clock
// by 2160 ticks (1152 samples at 48 kHz). The scan position carries over from
// packet to packet, so a header split by a packet boundary is still found.

#include <cstdint>
#include <vector>

namespace lumivale {

class CMP2Encoder;

class CMpaFramer {
public:
    static constexpr uint32_t kTicksPerFrame = 2160;

    void Open(int delayMs);
    // Takes up to maxBytes of coded output from the encoder into dest and
    // scans them. Returns the bytes taken; 0 at the end of the stream.
    int ReadCoded(CMP2Encoder& encoder, uint8_t* dest, int maxBytes);
    // Scans n bytes just handed out (n 0 marks the end of the stream).
    void Scan(const uint8_t* data, int n);

    // The frame length a 4-byte header gives, or 0 when it is not a 48 kHz
    // MPEG-1 Layer II header.
    static int FrameLength(const uint8_t* header);

    int FrameCount() const { return frameCount_; }
    int FirstAccessUnit() const { return firstAccessUnit_; }
    uint32_t NextTime() const { return nextTime_; }
    uint32_t NextPts() const { return nextTime_; }
    // Bytes of the frame in flight not handed out yet.
    int PendingFrameBytes() const;

private:
    std::vector<uint8_t> carry_;  // up to 3 bytes of a header cut by the packet end
    int64_t skip_ = 0;            // bytes of the current frame still to pass
    // The carried bytes start a frame already counted in the packet where its
    // first byte was (a frame belongs to the packet it starts in).
    bool carryCounted_ = false;
    // The next packet starts where a frame ends (or the stream begins).
    bool boundary_ = true;
    int frameCount_ = 0;
    int firstAccessUnit_ = 0;
    int lastFrameLength_ = 1152;
    uint32_t nextTime_ = 0;
};

}  // namespace lumivale
