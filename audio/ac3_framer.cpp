#include "audio/ac3_framer.h"

#include <algorithm>
#include <cstring>

#include "core/byte_io.h"
#include "core/media_time.h"

namespace lumivale {

namespace {

// ATSC A/52 bit rates in kbit/s by frmsizecod / 2.
constexpr int kAc3Rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                               192, 224, 256, 320, 384, 448, 512, 576, 640};

}  // namespace

Ac3Header ParseAc3Header(const uint8_t* p) {
    Ac3Header h;
    if (p[0] != 0x0B || p[1] != 0x77) return h;
    int fscod = p[4] >> 6;
    int code = p[4] & 0x3F;
    if (fscod == 3 || code >= 38) return h;
    int rate = kAc3Rates[code / 2];
    int words = 0;
    switch (fscod) {
        case 0: words = rate * 2; h.sampleRate = 48000; break;
        case 1: words = rate * 1000 * 1536 / 44100 / 16 + (code & 1); h.sampleRate = 44100; break;
        default: words = rate * 3; h.sampleRate = 32000; break;
    }
    h.frameBytes = words * 2;
    // bsid(5) bsmod(3) in byte 5; acmod(3) then the optional mix fields, then lfeon.
    uint32_t bits = (uint32_t(p[6]) << 8) | p[7];
    int acmod = bits >> 13;
    int pos = 3;
    if ((acmod & 1) && acmod != 1) pos += 2;
    if (acmod & 4) pos += 2;
    if (acmod == 2) pos += 2;
    int lfe = (bits >> (15 - pos)) & 1;
    static constexpr int kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    h.channels = kChannels[acmod] + lfe;
    return h;
}

void CAc3Framer::Open(int start, int delayMs) {
    pending_.clear();
    ended_ = synced_ = failed_ = false;
    start_ = start;
    delayMs_ = delayMs;
    bytesSoFar_ = nextFrameAt_ = 0;
    framesSoFar_ = start;
    frameSize_ = 2013;
    channels_ = 0;
    frameCount_ = firstAccessUnit_ = 0;
    nextTime_ = static_cast<uint32_t>(static_cast<int64_t>(delayMs) * 90);
}

void CAc3Framer::Fill(size_t want) {
    uint8_t chunk[4096];
    while (!ended_ && pending_.size() < want) {
        int got = supply_.ReadPcm(chunk, static_cast<int>(std::min<size_t>(sizeof chunk, want - pending_.size())));
        if (got <= 0) {
            ended_ = true;
            break;
        }
        pending_.insert(pending_.end(), chunk, chunk + got);
    }
}

bool CAc3Framer::Sync() {
    Fill(kSyncSearchBytes + 8);
    size_t limit = std::min<size_t>(pending_.size(), kSyncSearchBytes);
    for (size_t i = 0; i + 8 <= pending_.size() && i < limit; ++i) {
        Ac3Header h = ParseAc3Header(&pending_[i]);
        if (h.frameBytes > 0) {
            // Bytes before the first frame are not part of any frame; a DVD
            // stream must begin on one.
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(i));
            channels_ = h.channels;
            synced_ = true;
            return true;
        }
    }
    return false;
}

// The source has ended: a last frame shorter than its header says is
// dropped, so that the stream ends on a whole frame.
void CAc3Framer::DropTornFrame() {
    int64_t at = nextFrameAt_;
    const int64_t end = bytesSoFar_ + static_cast<int64_t>(pending_.size());
    while (at < end) {
        const size_t offset = static_cast<size_t>(at - bytesSoFar_);
        const Ac3Header h = offset + 8 <= pending_.size() ? ParseAc3Header(&pending_[offset]) : Ac3Header{};
        if (h.frameBytes <= 0 || at + h.frameBytes > end) {
            pending_.resize(offset);  // torn (or no frame at all): not handed out
            return;
        }
        at += h.frameBytes;
    }
}

int CAc3Framer::ReadPayload(uint8_t* dest, int maxBytes) {
    frameCount_ = 0;
    firstAccessUnit_ = -1;
    if (!synced_ && !failed_ && !Sync()) failed_ = true;
    int n = 0;
    if (!failed_ && maxBytes > 0) {
        // A whole frame beyond the packet: the header of a frame starting
        // near its end can be read, and at the end of the stream a frame
        // that was cut off is seen before any of it goes out.
        Fill(static_cast<size_t>(maxBytes) + kMaxFrameBytes);
        if (ended_) DropTornFrame();
        n = static_cast<int>(std::min<size_t>(maxBytes, pending_.size()));
    }
    int64_t end = bytesSoFar_ + n;
    while (nextFrameAt_ < end) {
        size_t at = static_cast<size_t>(nextFrameAt_ - bytesSoFar_);
        if (firstAccessUnit_ < 0) firstAccessUnit_ = static_cast<int>(at);
        ++frameCount_;
        Ac3Header h;
        if (at + 8 <= pending_.size()) h = ParseAc3Header(&pending_[at]);
        if (h.frameBytes > 0) {
            frameSize_ = h.frameBytes;
        } else {
            // A damaged frame: it runs to the next sync word we can see.
            for (size_t j = at + 1; j + 8 <= pending_.size(); ++j) {
                if (ParseAc3Header(&pending_[j]).frameBytes > 0) {
                    frameSize_ = static_cast<int>(j - at);
                    break;
                }
            }
        }
        nextFrameAt_ += frameSize_;
    }
    if (firstAccessUnit_ < 0) firstAccessUnit_ = 0;
    if (n > 0) std::memcpy(dest, pending_.data(), static_cast<size_t>(n));
    pending_.erase(pending_.begin(), pending_.begin() + n);
    bytesSoFar_ = end;
    framesSoFar_ += frameCount_;
    nextTime_ = n == 0 ? kEndOfStream
                       : static_cast<uint32_t>((framesSoFar_ - start_) * kTicksPerFrame +
                                               static_cast<int64_t>(delayMs_) * 90);
    return n;
}

void CAc3Framer::WriteSubstreamHeader(uint8_t* dest) const {
    dest[0] = 0x80;
    dest[1] = uint8_t(frameCount_);
    PutBE16(dest, 2, uint32_t(firstAccessUnit_ + 1));
}

// Quantization code 3 as DVD authoring gives AC-3; the channels of the first
// header, or the source's before any was read.
AudioAttributes CAc3Framer::Attributes() const {
    return MakeAudioAttributes(0, 3, channels_ > 0 ? channels_ : sourceChannels_, sourceChannels_ > 2);
}

}  // namespace lumivale
