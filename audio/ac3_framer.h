#pragma once
// The framing of AC-3 passed through unchanged: bytes from the source's AC-3
// stream, each sync frame's length taken from its own header, 1536 samples
// (2880 ticks at 90 kHz) per frame.

#include <cstdint>
#include <vector>

#include "audio/pcm_supply.h"

namespace lumivale {

// What one AC-3 sync frame header says; size 0 when it is not a header.
struct Ac3Header {
    int frameBytes = 0;
    int sampleRate = 0;
    int channels = 0;  // full-range channels plus the LFE channel
};
// Reads the header at p (at least 8 bytes).
Ac3Header ParseAc3Header(const uint8_t* p);

class CAc3Framer {
public:
    static constexpr uint32_t kTicksPerFrame = 2880;
    // Bytes searched for the first sync word before the stream is refused.
    static constexpr int kSyncSearchBytes = 2016;
    // The longest AC-3 frame: 640 kbit/s at 32 kHz.
    static constexpr int kMaxFrameBytes = 3840;

    void Open(int start, int delayMs);
    // Copies up to maxBytes of the AC-3 stream into dest and frames them.
    // Returns the bytes written; 0 at the end (or when no sync was found).
    int ReadCoded(CPcmSupply& supply, uint8_t* dest, int maxBytes);

    int FrameCount() const { return frameCount_; }
    int FirstAccessUnit() const { return firstAccessUnit_; }
    uint32_t NextTime() const { return nextTime_; }
    uint32_t NextPts() const { return nextTime_; }
    // From the first frame header (0 before the first read).
    int ChannelCount() const { return channels_; }
    int FrameSize() const { return frameSize_; }
    // Bytes of the frame in flight not handed out yet.
    int PendingFrameBytes() const { return nextFrameAt_ > bytesSoFar_ ? int(nextFrameAt_ - bytesSoFar_) : 0; }

private:
    void Fill(CPcmSupply& supply, size_t want);
    void DropTornFrame();
    bool Sync(CPcmSupply& supply);

    std::vector<uint8_t> pending_;  // read from the supply, not yet handed out
    bool ended_ = false;
    bool synced_ = false;
    bool failed_ = false;
    int start_ = 0;
    int delayMs_ = 0;
    int64_t bytesSoFar_ = 0;
    int64_t nextFrameAt_ = 0;  // stream offset of the next frame start
    int64_t framesSoFar_ = 0;
    int frameSize_ = 2013;
    int channels_ = 0;
    int frameCount_ = 0;
    int firstAccessUnit_ = 0;
    uint32_t nextTime_ = 0;
};

}  // namespace lumivale
