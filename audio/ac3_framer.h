#pragma once
// The packets of AC-3 passed through unchanged (private stream 1, sub-stream
// 0x80): bytes from the source's AC-3 stream, each sync frame's length taken
// from its own header, 1536 samples (2880 ticks at 90 kHz) per frame.

#include <cstdint>
#include <vector>

#include "audio/pcm_supply.h"
#include "core/audio_packetizer.h"

namespace lumivale {

// What one AC-3 sync frame header says; size 0 when it is not a header.
struct Ac3Header {
    int frameBytes = 0;
    int sampleRate = 0;
    int channels = 0;  // full-range channels plus the LFE channel
};
// Reads the header at p (at least 8 bytes).
Ac3Header ParseAc3Header(const uint8_t* p);

class CAc3Framer final : public CAudioPacketizer {
public:
    static constexpr uint32_t kTicksPerFrame = 2880;
    // Bytes searched for the first sync word before the stream is refused.
    static constexpr int kSyncSearchBytes = 2016;
    // The longest AC-3 frame: 640 kbit/s at 32 kHz.
    static constexpr int kMaxFrameBytes = 3840;
    // Sub-stream id, frame count, first access unit (2).
    static constexpr int kSubstreamHeaderBytes = 4;

    // `supply` (the AC-3 bytes) is not owned.
    explicit CAc3Framer(CPcmSupply& supply) : supply_(supply) {}

    void Open(int start, int delayMs);
    // The source's channel count: more than two marks the stream
    // multichannel in the IFO, and it stands in for the channels of a
    // stream whose first header was never read.
    void SetSourceChannels(int channels) { sourceChannels_ = channels; }
    // Copies up to maxBytes of the AC-3 stream into dest and frames them.
    // Returns the bytes written; 0 at the end (or when no sync was found).
    int ReadPayload(uint8_t* dest, int maxBytes) override;

    int FrameCount() const override { return frameCount_; }
    int FirstAccessUnit() const override { return firstAccessUnit_; }
    uint32_t NextTime() const override { return nextTime_; }
    // From the first frame header (0 before the first read).
    int ChannelCount() const { return channels_; }
    int FrameSize() const { return frameSize_; }
    // Bytes of the frame in flight not handed out yet.
    int PendingFrameBytes() const override {
        return nextFrameAt_ > bytesSoFar_ ? int(nextFrameAt_ - bytesSoFar_) : 0;
    }

    uint32_t FrameTicks() const override { return kTicksPerFrame; }
    int FrameBytes(const uint8_t* frame, int available) const override {
        return available >= 8 ? ParseAc3Header(frame).frameBytes : 0;
    }
    int DecoderBufferBytes() const override { return 4096; }
    uint8_t StreamId() const override { return 0xBD; }
    uint16_t PstdBuffer() const override { return 0x603A; }  // scale 1, 58 KiB
    bool PstdInEveryPacket() const override { return false; }
    int SubstreamHeaderBytes() const override { return kSubstreamHeaderBytes; }
    void WriteSubstreamHeader(uint8_t* dest) const override;
    AudioAttributes Attributes() const override;

private:
    void Fill(size_t want);
    void DropTornFrame();
    bool Sync();

    CPcmSupply& supply_;
    int sourceChannels_ = 0;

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
