#pragma once
// What the multiplexer and the IFO writer need of one coded audio stream: its
// payload packet by packet, its frames (how long, how large, where the first
// of a packet starts), its decoder buffer, the head of its PES packets (stream
// id, P-STD buffer, private sub-stream header) and its attribute bytes in the
// title set's IFO. Each coding (LPCM, Layer II, AC-3) answers for itself.

#include <array>
#include <cstdint>

namespace lumivale {

// The title set's VTS_AUDIO_ATTR, byte for byte: coding mode and
// multichannel flag, quantization / sample rate / channels, language fields
// left 0, and the application information in the last byte.
struct AudioAttributes {
    std::array<uint8_t, 8> bytes{};
};

// Attributes of 48 kHz sound: `mode` the coding mode (0 AC-3, 2 MPEG-1, 4
// LPCM), `quantization` its code, `channels` 1..8. A multichannel source is
// flagged in the first byte and in the application information.
inline AudioAttributes MakeAudioAttributes(int mode, int quantization, int channels, bool multichannel) {
    AudioAttributes a;
    const int n = channels < 1 ? 1 : (channels > 8 ? 8 : channels);
    a.bytes[0] = uint8_t((mode & 7) << 5 | (multichannel ? 0x02 : 0));
    a.bytes[1] = uint8_t((quantization & 3) << 6 | (n - 1));
    if (multichannel) a.bytes[7] = 0x08;
    return a;
}

class CAudioPacketizer {
public:
    virtual ~CAudioPacketizer() = default;

    // Reads the next packet's payload, at most maxBytes, into dest; returns
    // the bytes read, 0 at the end of the stream.
    virtual int ReadPayload(uint8_t* dest, int maxBytes) = 0;
    // Frames starting in the payload last read, and the offset of the first.
    virtual int FrameCount() const = 0;
    virtual int FirstAccessUnit() const = 0;
    // 90 kHz time of the next unread byte on the stream's own clock (from
    // the delay it was opened with); kEndOfStream at the end.
    virtual uint32_t NextTime() const = 0;
    // Bytes still to hand out to complete the frame the last read began (0
    // at a frame boundary).
    virtual int PendingFrameBytes() const = 0;

    // 90 kHz ticks of one frame.
    virtual uint32_t FrameTicks() const = 0;
    // Bytes of the frame starting at `frame` (of which `available` bytes are
    // at hand), or 0 when its header is not all there or not understood.
    virtual int FrameBytes(const uint8_t* frame, int available) const = 0;
    // The decoder buffer a DVD player gives this kind of sound.
    virtual int DecoderBufferBytes() const = 0;

    // PES stream id of the packets.
    virtual uint8_t StreamId() const = 0;
    // The two P-STD buffer bytes (scale and size) of the PES header extension.
    virtual uint16_t PstdBuffer() const = 0;
    // True when every packet carries the header extension, not only the first.
    virtual bool PstdInEveryPacket() const = 0;
    // Length of the private sub-stream header before each payload (0 when the
    // stream has its own stream id), known before the payload is read.
    virtual int SubstreamHeaderBytes() const = 0;
    // Writes the sub-stream header of the payload last read.
    virtual void WriteSubstreamHeader(uint8_t* dest) const = 0;

    virtual AudioAttributes Attributes() const = 0;
};

}  // namespace lumivale
