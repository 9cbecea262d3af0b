/*
 * CAudioDecoded chooses at Open between passing the source's AC-3 through CAc3Framer, fed by
 * Ac3Supply, and coding its PCM with CPcmAudio, fed by PcmSupply. The first ReadCoded, NextTime or
 * NextPts calls Align. Align turns a late audio start into shiftTicks_, which is added to every
 * time stamp. It turns an early start into sound that the supply reads and throws away. Once a
 * read returns zero, ended_ makes every later read and time report the end.
 */
#include "media/audio_decoded.h"

#include <algorithm>
#include <cstring>

#include "core/media_time.h"
#include "media/media_decoder.h"

namespace lumivale {

// The skip is done lazily on the first read, in chunks of at most 16384 bytes; for example, skip_
// 20000 reads 16384, then 3616. If the source ends while skipping, 0 is returned and dest is left
// untouched.
int CAudioDecoded::PcmSupply::ReadPcm(uint8_t* dest, int bytes) {
    while (skip_ > 0) {
        uint8_t scratch[16384];
        const int n = source_.ReadPcm(scratch, int(std::min<int64_t>(skip_, sizeof scratch)));
        if (n <= 0) return 0;
        skip_ -= n;
    }
    return source_.ReadPcm(dest, bytes);
}

// Reads until at least `bytes` unread bytes lie in held_ past heldAt_. False if the source runs
// out first.
bool CAudioDecoded::Ac3Supply::Fill(size_t bytes) {
    while (held_.size() - heldAt_ < bytes) {
        uint8_t chunk[4096];
        const int n = source_.ReadAc3(chunk, int(sizeof chunk));
        if (n <= 0) return false;
        held_.insert(held_.end(), chunk, chunk + n);
    }
    return true;
}

int CAudioDecoded::Ac3Supply::ReadPcm(uint8_t* dest, int bytes) {
    while (skipFrames_ > 0) {
        // Find the next frame header, then drop the whole frame.
        if (!Fill(8)) return 0;
        Ac3Header h = ParseAc3Header(&held_[heldAt_]);
        // No valid header starts at this byte, so it moves on one byte and looks again, until the
        // stream is back in step with its frames.
        if (h.frameBytes <= 0) {
            ++heldAt_;
            continue;
        }
        if (!Fill(size_t(h.frameBytes))) return 0;
        heldAt_ += size_t(h.frameBytes);
        --skipFrames_;
        // Once more than 64 KB has been used, the used part is erased, so held_ does not grow
        // across many skipped frames.
        if (heldAt_ > 65536) {
            held_.erase(held_.begin(), held_.begin() + long(heldAt_));
            heldAt_ = 0;
        }
    }
    // Bytes read ahead while skipping go out before any fresh read from the source, possibly fewer
    // than `bytes`.
    if (heldAt_ < held_.size()) {
        const int n = int(std::min<size_t>(size_t(bytes), held_.size() - heldAt_));
        std::memcpy(dest, held_.data() + heldAt_, size_t(n));
        heldAt_ += size_t(n);
        return n;
    }
    return source_.ReadAc3(dest, bytes);
}

void CAudioDecoded::Align() {
    if (aligned_) return;
    aligned_ = true;
    offset_ = MediaTimeTo90k(source_.AudioStartOnVideoClock());
    if (offset_ >= 0) {
        shiftTicks_ = uint32_t(offset_);
        return;
    }
    const int64_t early = -offset_;
    if (ac3Mode_) {
        // Whole frames only: drop enough of them, and start the rest a
        // little later, where they belong.
        const int64_t frames = (early + CAc3Framer::kTicksPerFrame - 1) / CAc3Framer::kTicksPerFrame;
        ac3Supply_.SkipFrames(int(frames));
        shiftTicks_ = uint32_t(frames * CAc3Framer::kTicksPerFrame - early);
    } else {
        // 48 kHz 16-bit stereo: 4 bytes a sample, 48 samples a millisecond.
        pcmSupply_.Skip(early * 48000 / 90000 * 4);
        shiftTicks_ = 0;
    }
}

CAudioDecoded::CAudioDecoded(CMediaDecoder& source, bool compressed)
    : source_(source), pcmSupply_(source), ac3Supply_(source), pcm_(pcmSupply_, compressed) {}

// Every per-run flag is reset, so a second Open starts alignment afresh. Without audio, opened_
// stays false and every read and time reports none or end.
int CAudioDecoded::Open(int delayMs) {
    opened_ = false;
    ended_ = false;
    aligned_ = false;
    offset_ = 0;
    shiftTicks_ = 0;
    if (!source_.HasAudio()) return 0;
    ac3Mode_ = source_.AudioIsAc3();
    if (ac3Mode_) {
        ac3_.Open(0, delayMs);
        opened_ = true;
    } else {
        opened_ = pcm_.Open(delayMs) != 0;
    }
    return opened_ ? 1 : 0;
}

AudioKind CAudioDecoded::StreamKind() {
    if (!opened_) return AudioKind::kNone;
    return ac3Mode_ ? AudioKind::kAc3 : pcm_.StreamKind();
}

int CAudioDecoded::FirstAccessUnit() { return ac3Mode_ ? ac3_.FirstAccessUnit() : pcm_.FirstAccessUnit(); }

int CAudioDecoded::FrameCount() { return ac3Mode_ ? ac3_.FrameCount() : pcm_.FrameCount(); }

int CAudioDecoded::ReadCoded(uint8_t* dest, int maxBytes) {
    if (!opened_ || ended_) return 0;
    Align();
    int n = ac3Mode_ ? ac3_.ReadCoded(ac3Supply_, dest, maxBytes) : pcm_.ReadCoded(dest, maxBytes);
    // A zero read marks the end, and the marker is not cleared until the next Open.
    if (n == 0) ended_ = true;
    return n;
}

int CAudioDecoded::PendingFrameBytes() {
    if (!opened_ || ended_) return 0;
    return ac3Mode_ ? ac3_.PendingFrameBytes() : pcm_.PendingFrameBytes();
}

uint32_t CAudioDecoded::NextTime() {
    if (!opened_ || ended_) return kEndOfStream;
    Align();
    const uint32_t t = ac3Mode_ ? ac3_.NextTime() : pcm_.NextTime();
    // Values at or above kEndOfStream pass through unshifted, so the end marker is never moved.
    return t >= kEndOfStream ? t : t + shiftTicks_;
}

uint32_t CAudioDecoded::NextPts() {
    if (!opened_ || ended_) return kEndOfStream;
    Align();
    const uint32_t t = ac3Mode_ ? ac3_.NextPts() : pcm_.NextPts();
    return t >= kEndOfStream ? t : t + shiftTicks_;
}

int CAudioDecoded::ChannelCount() {
    // The framer's count once it knows one, otherwise the source's.
    if (ac3Mode_) return ac3_.ChannelCount() > 0 ? ac3_.ChannelCount() : source_.AudioChannels();
    // The PCM path is always stereo, matching the 4 bytes a sample that Align assumes.
    return 2;
}

int CAudioDecoded::IsMultichannel() { return source_.AudioChannels() > 2 ? 1 : 0; }

int64_t CAudioDecoded::AudioVideoOffset() const { return offset_; }

}  // namespace lumivale
