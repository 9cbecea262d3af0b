#pragma once
// A PCM supply over bytes in memory for the audio tests.

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/pcm_supply.h"

namespace lumivale::test {

class MemorySupply : public CPcmSupply {
public:
    // wholeOnly: behave like the media queue (all or nothing); otherwise the
    // last read may be short, like the slide-show mixer.
    MemorySupply(std::vector<uint8_t> data, bool wholeOnly) : data_(std::move(data)), whole_(wholeOnly) {}
    int ReadPcm(uint8_t* dest, int bytes) override {
        size_t left = data_.size() - pos_;
        if (whole_ && left < static_cast<size_t>(bytes)) return 0;
        size_t n = std::min(left, static_cast<size_t>(bytes));
        if (n) std::memcpy(dest, data_.data() + pos_, n);
        pos_ += n;
        return static_cast<int>(n);
    }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    bool whole_;
};

}  // namespace lumivale::test
