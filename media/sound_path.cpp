/*
 * Carries sound from the decoding thread to the build thread. On the decoding thread, HoldAt
 * places each block against its time stamps and SendHeld moves it into queue_ in bounded pieces.
 * On the build thread, ReadPcm pulls chunks from queue_ and copies or resamples them. Open must
 * run first, because HoldAt reads the format it stores.
 */
#include "media/sound_path.h"

#include <algorithm>
#include <cstring>

namespace lumivale {

namespace {

constexpr int kPcmChunk = 16384;

}  // namespace

bool CSoundPath::Open(const SourceFacts& facts) {
    state_.sampleRate = facts.sampleRate;
    state_.channels = facts.channels;
    state_.bits = facts.bits;
    // Only uncoded 48 kHz 16-bit stereo skips the resampler; AC-3 is neither direct nor resampled
    // and leaves through ReadAc3.
    state_.direct = !facts.audioAc3 && facts.sampleRate == CResampler::kOutputRate && facts.channels == 2 &&
                    facts.bits == 16;
    state_.resampled = !facts.audioAc3 && !state_.direct;
    return !state_.resampled || resampler_.Open(state_.sampleRate, state_.channels, state_.bits);
}

void CSoundPath::Rewind() {
    placed_ = Placement{};
    state_.converted.clear();
    state_.convertedOffset = 0;
    state_.flushed = false;
    if (state_.resampled) resampler_.Open(state_.sampleRate, state_.channels, state_.bits);
}

void CSoundPath::Hold(const uint8_t* data, int bytes) {
    held_.assign(data, data + bytes);
    heldAt_ = 0;
}

void CSoundPath::HoldAt(const uint8_t* data, int bytes, int64_t start) {
    const int frameBytes = state_.channels * state_.bits / 8;
    const int rate = state_.sampleRate;
    if (frameBytes <= 0 || rate <= 0) {
        Hold(data, bytes);
        return;
    }
    Placement& p = placed_;
    int64_t frames = bytes / frameBytes;
    if (!p.started) {
        p = {true, start, 0};
    } else {
        // This is the start the block should have in 100 ns units; for example, 48000 frames at 48
        // kHz after a first start of 0 give 10000000.
        const int64_t expected = p.firstStart + p.frames * 10000000 / rate;
        const int64_t step = start - expected;
        if (step > kLongestHole || step < -kLongestOverlap) {
            // The clock jumped: the sound goes on from here.
            p = {true, start, 0};
        } else if (step > kPlacementSlack) {
            // Silence as long as the hole goes in front of the block, with 0x80 as the 8-bit
            // unsigned zero level; for example, a 20 ms hole (step 200000) at 48 kHz adds 960
            // frames.
            const int64_t silence = step * rate / 10000000;
            held_.assign(size_t(silence * frameBytes), state_.bits == 8 ? 0x80 : 0);
            held_.insert(held_.end(), data, data + frames * frameBytes);
            heldAt_ = 0;
            p.frames += silence + frames;
            return;
        } else if (step < -kPlacementSlack) {
            // The overlap is capped at the block's frames, so a block lying wholly inside sound
            // already held leaves nothing to hold.
            const int64_t overlap = std::min(frames, -step * rate / 10000000);
            data += overlap * frameBytes;
            frames -= overlap;
        }
    }
    held_.assign(data, data + frames * frameBytes);
    heldAt_ = 0;
    p.frames += frames;
}

int CSoundPath::SendHeld() {
    if (!HasHeld()) return 0;
    int n = std::min<int>(queue_.Capacity() - queue_.Filled(), static_cast<int>(held_.size() - heldAt_));
    // Each send moves at most a quarter of kCapacity and no more than the free room, so a long
    // block takes several calls.
    n = std::min(n, CSampleBuffer::kCapacity / 4);
    if (n <= 0) return 0;
    if (queue_.Write(n, held_.data() + heldAt_) == 0) return -1;
    heldAt_ += n;
    return 1;
}

int CSoundPath::ReadPcm(uint8_t* dest, int bytes) {
    State& s = state_;
    int delivered = 0;
    chunk_.resize(kPcmChunk);
    while (delivered < bytes) {
        if (s.convertedOffset < s.converted.size()) {
            int n = static_cast<int>(std::min<size_t>(bytes - delivered, s.converted.size() - s.convertedOffset));
            std::memcpy(dest + delivered, s.converted.data() + s.convertedOffset, n);
            s.convertedOffset += n;
            delivered += n;
            continue;
        }
        s.converted.clear();
        s.convertedOffset = 0;
        // Once flushed, an empty queue ends the read short, and the caller gets fewer bytes than
        // asked, down to 0.
        if (s.flushed) break;
        int n = queue_.ReadSome(kPcmChunk, chunk_.data());
        if (n == 0) {
            // The end: the converter's last samples still belong to the sound.
            s.flushed = true;
            if (!s.direct) resampler_.Flush(s.converted);
            continue;
        }
        s.bytesRead += n;
        if (s.direct) s.converted.assign(chunk_.begin(), chunk_.begin() + n);
        else resampler_.Convert(chunk_.data(), n, s.converted);
    }
    s.bytesDelivered += delivered;
    return delivered;
}

}  // namespace lumivale
