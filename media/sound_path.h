#pragma once
// The sound of a decoded media source from the decoder to the reader: the
// decoding thread holds each block of sound until the queue has room for it;
// the build thread reads it back as 48 kHz 16-bit stereo PCM (resampled
// unless it already is) or as AC-3 bytes passed through unchanged.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sample_buffer.h"
#include "media/source_facts.h"
#include "platform/resampler.h"

namespace lumivale {

class CSoundPath {
public:
    CSoundPath() = default;
    CSoundPath(const CSoundPath&) = delete;
    CSoundPath& operator=(const CSoundPath&) = delete;

    // Forgets the sound of the file before (a new Open).
    void Reset() {
        state_ = State{};
        placed_ = Placement{};
    }
    // Takes the sound's format; false when no conversion to 48 kHz 16-bit
    // stereo exists for it.
    bool Open(const SourceFacts& facts);
    // Starts the reader's side again (after a seek): the converter's pending
    // samples and the converted bytes not yet read are dropped, and the
    // next block held starts the sound's clock again.
    void Rewind();

    CSampleBuffer& Queue() { return queue_; }
    const CSampleBuffer& Queue() const { return queue_; }

    // Decoding thread. A new run starts sending the held block from its
    // beginning.
    void BeginRun() { heldAt_ = 0; }
    // Holds a decoded block until the queue takes it.
    void Hold(const uint8_t* data, int bytes);
    // The same for a block of PCM that starts at `start` (100 ns): the
    // sound keeps its place on the clock, so that every sample plays at its
    // time. A hole in the time stamps is filled with silence, and what
    // overlaps the sound before is dropped (a block starting up to
    // kPlacementSlack early or late is taken as it comes). A step forward
    // beyond kLongestHole, or back beyond kLongestOverlap, is a new clock
    // (a DVD title's cells may restart their time stamps), not a hole.
    void HoldAt(const uint8_t* data, int bytes, int64_t start);
    static constexpr int64_t kPlacementSlack = 100000;    // 10 ms
    static constexpr int64_t kLongestHole = 100000000;    // 10 s
    static constexpr int64_t kLongestOverlap = 10000000;  // 1 s
    bool HasHeld() const { return heldAt_ < held_.size(); }
    // Moves as much of the held block into the queue as it has room for (a
    // quarter of the queue at most). 1 when bytes moved, 0 when none could,
    // -1 when the queue refused them (aborted).
    int SendHeld();
    // Forgets what is left of the held block; returns its bytes.
    int DropHeld() {
        const int left = static_cast<int>(held_.size() - heldAt_);
        heldAt_ = held_.size();
        return left;
    }

    // Build thread: see CMediaDecoder::ReadPcm and ReadAc3.
    int ReadPcm(uint8_t* dest, int bytes);
    int ReadAc3(uint8_t* dest, int bytes) { return queue_.ReadSome(bytes, dest); }

private:
    struct State {
        bool direct = false;  // already 48 kHz 16-bit stereo
        bool resampled = false;
        int sampleRate = 0;
        int channels = 0;
        int bits = 0;
        std::vector<uint8_t> converted;
        size_t convertedOffset = 0;
        bool flushed = false;
        uint64_t bytesRead = 0;
        uint64_t bytesDelivered = 0;
    };

    // Where the sound held so far ends: the first block's start and the
    // sample frames since.
    struct Placement {
        bool started = false;
        int64_t firstStart = 0;
        int64_t frames = 0;
    };

    CSampleBuffer queue_;
    Placement placed_;
    CResampler resampler_;
    State state_;
    std::vector<uint8_t> chunk_;  // build thread: bytes read from the queue
    std::vector<uint8_t> held_;   // decoding thread: the block waiting for room
    size_t heldAt_ = 0;
};

}  // namespace lumivale
