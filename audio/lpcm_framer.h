#pragma once
// The framing of one LPCM packet: 48 kHz 16-bit stereo PCM in frames of 80
// sample frames (320 bytes, 1/600 s, 150 ticks), byte-swapped to big-endian.
//
// An audio source's CAudio operations map onto it one to one:
//   ReadCoded(dest, maxBytes) -> framer.ReadCoded(supply, dest, maxBytes)
//   FrameCount / FirstAccessUnit / NextTime / NextPts -> the accessors below.

#include <cstdint>

#include "audio/pcm_supply.h"

namespace lumivale {

class CLpcmFramer {
public:
    static constexpr int kFrameBytes = 320;
    static constexpr uint32_t kTicksPerFrame = 150;

    // start: the frame number the stream counts from; delayMs: audio delay.
    void Open(int start, int delayMs);
    // Reads one packet's payload (maxBytes, less 7 when odd) from the supply,
    // swaps it to big-endian into dest and updates the packet's framing.
    // Returns the bytes written; 0 at the end of the stream.
    int ReadCoded(CPcmSupply& supply, uint8_t* dest, int maxBytes);
    // The framing of n bytes of PCM already in dest (swapped here); for
    // sources that fetch their PCM themselves.
    int Frame(uint8_t* dest, int n);

    // The bytes ReadCoded asks the supply for, given the multiplexer's limit.
    static int RequestBytes(int maxBytes) { return (maxBytes & 1) ? maxBytes - 7 : maxBytes; }

    int FrameCount() const { return frameCount_; }
    int FirstAccessUnit() const { return firstAccessUnit_; }
    uint32_t NextTime() const { return nextTime_; }
    uint32_t NextPts() const { return nextTime_; }
    int64_t TotalBytes() const { return totalBytes_; }

private:
    int start_ = 0;
    int delayMs_ = 0;
    // 64-bit: a 32-bit count wraps after 6.2 hours, off a frame boundary.
    int64_t bytesSoFar_ = 0;
    int64_t framesSoFar_ = 0;
    int64_t totalBytes_ = 0;
    int frameCount_ = 0;
    int firstAccessUnit_ = 0;
    uint32_t nextTime_ = 0;
};

// Swaps the two bytes of every 16-bit sample in place (n even).
void SwapSampleBytes(uint8_t* data, int n);

}  // namespace lumivale
