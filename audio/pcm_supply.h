#pragma once
// Where the audio framers and the Layer II encoder pull their bytes from: the
// decoded-media queue, the slide-show mixer, a WAV file in tests.

#include <cstdint>

#include "core/sample_buffer.h"

namespace lumivale {

class CPcmSupply {
public:
    virtual ~CPcmSupply() = default;
    // Copies up to `bytes` into dest; returns the bytes delivered, 0 at the end.
    // Supplies of 48 kHz PCM deliver whole sample frames (multiples of 4).
    virtual int ReadPcm(uint8_t* dest, int bytes) = 0;
};

// A supply over a CSampleBuffer. Whole requests only (the queue's all-or-
// nothing read), unless `partial` is set for byte streams such as AC-3.
class CSampleBufferSupply : public CPcmSupply {
public:
    explicit CSampleBufferSupply(CSampleBuffer& buffer, bool partial = false)
        : buffer_(buffer), partial_(partial) {}
    int ReadPcm(uint8_t* dest, int bytes) override {
        return partial_ ? buffer_.ReadSome(bytes, dest) : buffer_.Read(bytes, dest);
    }

private:
    CSampleBuffer& buffer_;
    bool partial_;
};

}  // namespace lumivale
