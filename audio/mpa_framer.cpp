#include "audio/mpa_framer.h"

#include <algorithm>

#include "audio/mp2_encoder.h"
#include "audio/mp2_tables.h"
#include "core/media_time.h"

namespace lumivale {

int CMpaFramer::FrameLength(const uint8_t* p) {
    uint32_t h = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    // Sync, MPEG-1, Layer II and 48 kHz.
    if ((h & 0xFFFE0C00u) != 0xFFFC0400u) return 0;
    int rateIndex = (h >> 12) & 15;
    int padding = (h >> 9) & 1;
    int emphasis = h & 3;
    if (rateIndex == 0 || rateIndex == 15 || emphasis == 2) return 0;
    return 3 * mp2::kBitRates[rateIndex] + padding;
}

void CMpaFramer::Open(int delayMs) {
    carry_.clear();
    skip_ = 0;
    carryCounted_ = false;
    boundary_ = true;
    frameCount_ = firstAccessUnit_ = 0;
    nextTime_ = static_cast<uint32_t>(static_cast<int64_t>(delayMs) * 90);
}

void CMpaFramer::Scan(const uint8_t* data, int n) {
    frameCount_ = 0;
    firstAccessUnit_ = -1;
    if (n <= 0) {
        nextTime_ = kEndOfStream;
        firstAccessUnit_ = 0;
        return;
    }
    // Scan over the carried bytes followed by this packet; an offset in the
    // packet is a position minus `carried`.
    const int carried = static_cast<int>(carry_.size());
    std::vector<uint8_t> buf(carry_);
    buf.insert(buf.end(), data, data + n);
    carry_.clear();
    const bool counted = carryCounted_;
    carryCounted_ = false;
    const int total = static_cast<int>(buf.size());
    int64_t pos = 0;
    bool atBoundary = boundary_;
    if (carried == 0 && skip_ > 0) {
        pos = std::min<int64_t>(skip_, n);
        skip_ -= pos;
        atBoundary = skip_ == 0;
    }
    boundary_ = false;
    auto countFrame = [&](int64_t at) {
        if (firstAccessUnit_ < 0) firstAccessUnit_ = std::max<int>(0, static_cast<int>(at) - carried);
        ++frameCount_;
        nextTime_ += kTicksPerFrame;
    };
    while (skip_ == 0 && pos < total) {
        if (pos + 4 > total) {
            carry_.assign(buf.begin() + pos, buf.end());
            // Right after a whole frame, bytes that begin like a header are the
            // next frame, starting in this packet.
            if (counted && pos == 0) {
                carryCounted_ = true;  // still the frame counted before
            } else if (atBoundary && carry_[0] == 0xFF && (carry_.size() < 2 || (carry_[1] & 0xFE) == 0xFC)) {
                countFrame(pos);
                carryCounted_ = true;
            }
            break;
        }
        int len = FrameLength(&buf[pos]);
        if (len > 0) {
            lastFrameLength_ = len;
            if (!(counted && pos == 0)) countFrame(pos);
            int64_t end = pos + len;
            if (end >= total) {
                skip_ = end - total;
                boundary_ = skip_ == 0;
                break;
            }
            pos = end;
            atBoundary = true;
        } else {
            ++pos;
            atBoundary = false;
        }
    }
    if (skip_ == 0 && pos >= total && carry_.empty() && atBoundary) boundary_ = true;
    if (firstAccessUnit_ < 0) firstAccessUnit_ = 0;
}

int CMpaFramer::ReadPayload(uint8_t* dest, int maxBytes) {
    int n = encoder_.ReadCoded(dest, maxBytes);
    Scan(dest, n);
    return n;
}

int CMpaFramer::PendingFrameBytes() const {
    if (skip_ > 0) return static_cast<int>(skip_);
    // A header cut by the packet end: the rest of that frame is still to come.
    if (!carry_.empty() && carryCounted_) return std::max(0, lastFrameLength_ - static_cast<int>(carry_.size()));
    return 0;
}

}  // namespace lumivale
