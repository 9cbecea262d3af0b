/*
 * Turns PCM from a supply into LPCM packet payloads: each read is swapped to big-endian, then the
 * payload's framing is worked out, meaning how many 320-byte frames begin in it and where the
 * first begins. bytesSoFar_ carries the stream offset across packets, so frame boundaries line up
 * across payloads.
 */
#include "audio/lpcm_framer.h"

#include <utility>

#include "core/byte_io.h"
#include "core/media_time.h"

namespace lumivale {

void SwapSampleBytes(uint8_t* data, int n) {
    for (int i = 0; i + 1 < n; i += 2) std::swap(data[i], data[i + 1]);
}

void CLpcmFramer::Open(int start, int delayMs) {
    start_ = start;
    delayMs_ = delayMs;
    bytesSoFar_ = 0;
    framesSoFar_ = start;
    totalBytes_ = 0;
    frameCount_ = 0;
    firstAccessUnit_ = 0;
    // Delay in milliseconds to 90 kHz ticks: 200 ms gives 18000.
    nextTime_ = static_cast<uint32_t>(static_cast<int64_t>(delayMs) * 90);
}

int CLpcmFramer::ReadPayload(uint8_t* dest, int maxBytes) {
    int want = RequestBytes(maxBytes);
    if (want <= 0) {
        // Too small a room for any payload: nothing is taken, the stream goes on.
        frameCount_ = 0;
        firstAccessUnit_ = 0;
        return 0;
    }
    int n = supply_.ReadPcm(dest, want);
    if (n < 0) n = 0;
    // Dropping an odd last byte keeps whole 16-bit samples for the swap.
    return Frame(dest, n & ~1);
}

int CLpcmFramer::Frame(uint8_t* dest, int n) {
    frameCount_ = 0;
    firstAccessUnit_ = -1;
    SwapSampleBytes(dest, n);
    // Bytes until the next frame boundary: with bytesSoFar_ 1000, 1000 % 320 = 40 and the gap is
    // 280; a 2000-byte payload then has its first frame at 280 and (2000 - 280 + 319) / 320 = 6
    // frames beginning in it.
    int gap = static_cast<int>((kFrameBytes - bytesSoFar_ % kFrameBytes) % kFrameBytes);
    bytesSoFar_ += n;
    totalBytes_ += n;
    if (n > gap) {
        firstAccessUnit_ = gap;
        frameCount_ = (n - gap + kFrameBytes - 1) / kFrameBytes;
    }
    // -1 meant no frame begins in this payload; it is reported as 0.
    if (firstAccessUnit_ < 0) firstAccessUnit_ = 0;
    framesSoFar_ += frameCount_;
    if (n == 0) {
        nextTime_ = kEndOfStream;
    } else {
        // Counted frames times 150 ticks plus the delay.
        nextTime_ = static_cast<uint32_t>((framesSoFar_ - start_) * kTicksPerFrame +
                                          static_cast<int64_t>(delayMs_) * 90);
    }
    return n;
}

void CLpcmFramer::WriteSubstreamHeader(uint8_t* dest) const {
    dest[0] = 0xA0;
    dest[1] = uint8_t(frameCount_);
    PutBE16(dest, 2, uint32_t(firstAccessUnit_ + 4));
    dest[4] = 0;     // no emphasis, not muted, frame number 0
    dest[5] = 0x01;  // 16-bit, 48 kHz, 2 channels
    dest[6] = 0x80;  // dynamic range
}

AudioAttributes CLpcmFramer::Attributes() const { return MakeAudioAttributes(4, 0, 2, multichannel_); }

}  // namespace lumivale
