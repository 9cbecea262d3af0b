#pragma once
// The packets of an LPCM stream: 48 kHz 16-bit stereo PCM from a supply in
// frames of 80 sample frames (320 bytes, 1/600 s, 150 ticks), byte-swapped
// to big-endian, in private stream 1 under sub-stream 0xA0.

#include <cstdint>

#include "audio/pcm_supply.h"
#include "core/audio_packetizer.h"

namespace lumivale {

class CLpcmFramer final : public CAudioPacketizer {
public:
    static constexpr int kFrameBytes = 320;
    static constexpr uint32_t kTicksPerFrame = 150;
    // Sub-stream id, frame count, first access unit (2), emphasis / mute /
    // frame number, quantization / rate / channels, dynamic range.
    static constexpr int kSubstreamHeaderBytes = 7;

    // `supply` is not owned.
    explicit CLpcmFramer(CPcmSupply& supply) : supply_(supply) {}

    // start: the frame number the stream counts from; delayMs: audio delay.
    void Open(int start, int delayMs);
    // Marks the stream multichannel in the IFO (a source of more than two
    // channels, mixed down to the stereo coded here).
    void SetMultichannel(bool on) { multichannel_ = on; }
    // Reads one packet's payload (maxBytes, less 7 when odd) from the supply,
    // swaps it to big-endian into dest and updates the packet's framing.
    // Returns the bytes written; 0 at the end of the stream.
    int ReadPayload(uint8_t* dest, int maxBytes) override;
    // The framing of n bytes of PCM already in dest (swapped here).
    int Frame(uint8_t* dest, int n);

    // The bytes ReadPayload asks the supply for, given the multiplexer's limit.
    static int RequestBytes(int maxBytes) { return (maxBytes & 1) ? maxBytes - 7 : maxBytes; }

    int FrameCount() const override { return frameCount_; }
    int FirstAccessUnit() const override { return firstAccessUnit_; }
    uint32_t NextTime() const override { return nextTime_; }
    int PendingFrameBytes() const override { return 0; }
    int64_t TotalBytes() const { return totalBytes_; }

    uint32_t FrameTicks() const override { return kTicksPerFrame; }
    int FrameBytes(const uint8_t* /*frame*/, int /*available*/) const override { return kFrameBytes; }
    // 8 KiB: at 1.536 Mbit/s 4 KiB is barely two packets (21 ms), too little
    // to carry the sound across the runs of video packs that open each group
    // of pictures, while 8 KiB (43 ms, four packets) does, and stays far
    // inside the 58 KiB the packet headers declare for private stream 1.
    int DecoderBufferBytes() const override { return 8192; }
    uint8_t StreamId() const override { return 0xBD; }
    uint16_t PstdBuffer() const override { return 0x603A; }  // scale 1, 58 KiB
    bool PstdInEveryPacket() const override { return true; }
    int SubstreamHeaderBytes() const override { return kSubstreamHeaderBytes; }
    void WriteSubstreamHeader(uint8_t* dest) const override;
    AudioAttributes Attributes() const override;

private:
    CPcmSupply& supply_;
    bool multichannel_ = false;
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
