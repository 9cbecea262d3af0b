#pragma once
// The abstract audio source: hands out coded audio (LPCM, MPEG-1 Layer II or
// AC-3 passed through) with 90 kHz time stamps, and the packetizer that says
// how its packets are headed and its frames timed.

#include <cstdint>

#include "core/audio_packetizer.h"
#include "core/media_time.h"

namespace lumivale {

// How a title's sound is coded on the disc: the front end's choice, the
// source's answer and the build's announcements all use this one kind.
enum class AudioKind : int {
    kNone,
    kAc3,    // AC-3 passed through: private stream 1, sub-stream 0x80
    kMpeg,   // MPEG-1 Layer II: stream 0xC0
    kLpcm,   // private stream 1, sub-stream 0xA0
};

class CAudio {
public:
    virtual ~CAudio() = default;

    virtual AudioKind StreamKind() = 0;
    // The packetizer of the stream Open chose (only while StreamKind() is
    // not kNone): the frames of the payload last read, the packets' headers,
    // the stream's IFO attributes.
    virtual const CAudioPacketizer& Packetizer() = 0;
    virtual int ReadCoded(uint8_t* dest, int maxBytes) = 0;
    // Bytes still to hand out to complete the frame the last read began (0 at
    // a frame boundary): a title that ends with its video still gets whole
    // audio frames.
    virtual int PendingFrameBytes() { return 0; }
    // 90 kHz time of the next audio byte, compared with the video DTS.
    virtual uint32_t NextTime() = 0;
    // PTS for the header of the next audio packet.
    virtual uint32_t NextPts() = 0;
    // Prepares decoding and chooses the stream kind, the sound's time stamps
    // delayMs later than the pictures'; non-zero on success.
    virtual int Open(int /*delayMs*/) { return 1; }
};

}  // namespace lumivale
