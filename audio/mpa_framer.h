#pragma once
// The packets of an MPEG-1 Layer II stream (stream 0xC0) from our encoder:
// the bytes taken are scanned for frame headers, each advancing the 90 kHz
// clock by 2160 ticks (1152 samples at 48 kHz). The scan position carries
// over from packet to packet, so a header split by a packet boundary is
// still found.

#include <cstdint>
#include <vector>

#include "core/audio_packetizer.h"

namespace lumivale {

class CMP2Encoder;

class CMpaFramer final : public CAudioPacketizer {
public:
    static constexpr uint32_t kTicksPerFrame = 2160;

    // `encoder` is not owned.
    explicit CMpaFramer(CMP2Encoder& encoder) : encoder_(encoder) {}

    void Open(int delayMs);
    // Marks the stream multichannel in the IFO (a source of more than two
    // channels, mixed down to the stereo coded here).
    void SetMultichannel(bool on) { multichannel_ = on; }
    // Takes up to maxBytes of coded output from the encoder into dest and
    // scans them. Returns the bytes taken; 0 at the end of the stream.
    int ReadPayload(uint8_t* dest, int maxBytes) override;
    // Scans n bytes just handed out (n 0 marks the end of the stream).
    void Scan(const uint8_t* data, int n);

    // The frame length a 4-byte header gives, or 0 when it is not a 48 kHz
    // MPEG-1 Layer II header.
    static int FrameLength(const uint8_t* header);

    int FrameCount() const override { return frameCount_; }
    int FirstAccessUnit() const override { return firstAccessUnit_; }
    uint32_t NextTime() const override { return nextTime_; }
    // Bytes of the frame in flight not handed out yet.
    int PendingFrameBytes() const override;

    uint32_t FrameTicks() const override { return kTicksPerFrame; }
    int FrameBytes(const uint8_t* frame, int available) const override {
        return available >= 4 ? FrameLength(frame) : 0;
    }
    int DecoderBufferBytes() const override { return 4096; }
    uint8_t StreamId() const override { return 0xC0; }
    uint16_t PstdBuffer() const override { return 0x4020; }  // scale 0, 4 KiB
    bool PstdInEveryPacket() const override { return false; }
    int SubstreamHeaderBytes() const override { return 0; }
    void WriteSubstreamHeader(uint8_t* /*dest*/) const override {}
    AudioAttributes Attributes() const override { return MakeAudioAttributes(2, 0, 2, multichannel_); }

private:
    CMP2Encoder& encoder_;
    bool multichannel_ = false;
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
