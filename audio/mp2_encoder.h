#pragma once
// Our MPEG-1 Audio Layer II encoder (ISO/IEC 11172-3): 48 kHz stereo PCM in,
// 384 kbit/s stereo frames of 1152 bytes with CRC out, psychoacoustic model 2.
//
// CCodedAudio embeds one, calls Start(2, &supply) from its Open, and its
// ReadCoded copies bytes through ReadCoded below (via CMpaFramer, which adds
// the time stamps).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/mp2_filterbank.h"
#include "audio/mp2_psycho.h"
#include "audio/pcm_supply.h"
#include "core/aligned_buffer.h"

namespace lumivale {

class CMP2Encoder {
public:
    static constexpr int kFrameBytes = 1152;
    static constexpr int kFramePcmBytes = 4608;  // 1152 stereo sample frames
    static constexpr int kCodedCapacity = 16384;
    static constexpr int kBatchBytes = 14336;    // a batch ends once this much is coded
    static constexpr int kAheadBytes = 16 * kCodedCapacity;  // about 5 s of sound

    CMP2Encoder();
    ~CMP2Encoder();
    CMP2Encoder(const CMP2Encoder&) = delete;
    CMP2Encoder& operator=(const CMP2Encoder&) = delete;

    // Starts an encode of `channels` (2) pulling PCM from `supply` (not owned;
    // may be null when frames are fed through EncodePcm). Returns non-zero
    // on success; on failure ErrorText() says why.
    int Start(int channels, CPcmSupply* supply);
    // Copies up to maxBytes of coded frames; when none are waiting, encodes a
    // batch first. Returns 0 when the input has ended and everything was
    // handed out, or when the encode failed (see Failed()).
    int ReadCoded(uint8_t* dest, int maxBytes);
    // From the next ReadCoded on, codes on a thread of its own, up to
    // kAheadBytes ahead of the reader, so that the reading thread (the
    // multiplexer's) does not code: ReadCoded hands out the same bytes, and
    // only waits when the coding thread is behind. The supply is then read
    // on that thread alone; InputEnded, Failed and FramesCoded are read
    // once ReadCoded has returned 0. Call after Start.
    void CodeAhead();

    // Codes one frame of input (1152 interleaved stereo samples) into `out`
    // (kFrameBytes). Returns the bytes coded, or -1 on failure. Encoder and
    // decoder together delay the signal by 481 samples.
    int EncodePcm(const int16_t* pcm, uint8_t* out);

    bool InputEnded() const { return ended_; }
    bool Failed() const { return !error_.empty(); }
    const std::string& ErrorText() const { return error_; }
    int64_t FramesCoded() const { return frames_; }

    // Chooses the filterbank kernel (tests hold the vector one against the
    // plain one); the default is chosen from the processor once.
    void SetAnalyzeKernel(mp2::AnalyzeFn fn) { analyze_ = fn; }
    void SetFftKernel(mp2::FftFn fn) { fft_ = fn; }

private:
    struct Channel;
    // The coded bytes between the coding thread and the reader.
    struct Ahead {
        std::mutex m;
        std::condition_variable changed;
        AlignedPtr<uint8_t> ring;  // kAheadBytes
        int64_t written = 0, read = 0;
        // Where each batch in the ring ends: a read stops there, as it stops
        // at the end of the batch when the reader codes.
        std::deque<int64_t> batchEnds;
        bool done = false, stop = false;
        std::thread thread;
    };
    bool FillBatch();
    int ReadAhead(uint8_t* dest, int maxBytes);
    void CodeAheadLoop();
    void StopAhead();
    void CodeFrame(uint8_t* out);
    void Fail(const std::string& text);

    CPcmSupply* supply_ = nullptr;
    mp2::AnalyzeFn analyze_ = nullptr;
    mp2::FftFn fft_ = nullptr;
    std::unique_ptr<Channel[]> ch_;
    AlignedPtr<uint8_t> coded_;
    AlignedPtr<uint8_t> pcm_;
    int writePos_ = 0;
    int readPos_ = 0;
    bool ended_ = false;
    bool started_ = false;
    int64_t frames_ = 0;
    std::string error_;
    std::unique_ptr<Ahead> ahead_;  // set by CodeAhead
};

}  // namespace lumivale
