#pragma once
// A supply that throws away the start of another: a number of PCM bytes, or
// a number of whole AC-3 frames (each found by its header). CCodedAudio puts
// a sound that starts before the first picture on the pictures' clock this
// way.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/pcm_supply.h"

namespace lumivale {

class CAlignedSupply final : public CPcmSupply {
public:
    // `source` is not owned.
    explicit CAlignedSupply(CPcmSupply& source) : source_(source) {}

    // Starts over, throwing nothing away.
    void Reset();
    // The first `bytes` of sound are read and thrown away.
    void SkipBytes(int64_t bytes) { skipBytes_ = bytes; }
    // The first `frames` whole AC-3 frames are read and thrown away.
    void SkipAc3Frames(int frames) { skipFrames_ = frames; }

    int ReadPcm(uint8_t* dest, int bytes) override;

private:
    bool Fill(size_t bytes);

    CPcmSupply& source_;
    int64_t skipBytes_ = 0;
    int skipFrames_ = 0;
    std::vector<uint8_t> held_;  // read while skipping frames, not handed out yet
    size_t heldAt_ = 0;
};

}  // namespace lumivale
