#pragma once
// The decoded media source: opens one media file (video, sound, a still
// picture, or a DVD title set) and hands out pictures fitted to the DVD size
// and rate and 48 kHz 16-bit stereo PCM (or AC-3 bytes unchanged).
//
// A decoding thread writes pictures and sound into two CSampleBuffer queues
// (pictures decoded and shrunk straight into their place there); the build
// thread reads them through ReadPicture and ReadPcm/ReadAc3.
// Lifecycle: SetWant/SetTarget -> Open -> optional Seek -> Run ->
// ReadPicture/ReadPcm until they end -> Stop (also done by the destructor).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/sample_buffer.h"
#include "picture/area_shrinker.h"
#include "media/frame_rate_converter.h"
#include "media/title_set.h"
#include "picture/yuv_image.h"
#include "platform/ffmpeg_decoder.h"
#include "platform/resampler.h"

namespace lumivale {

class CVobStream;

class CMediaDecoder {
public:
    // Still pictures are shown this long (100 ns units).
    static constexpr int64_t kStillDuration = 110000000;
    // Largest still picture accepted, in either direction.
    static constexpr int kMaxStillSize = 16384;
    static constexpr int kMinVideoSize = 16;
    static constexpr double kNtscRate = 30000.0 / 1001.0;
    // Output pictures up to this height are of one field's height.
    static constexpr int kOneFieldRows = 288;

    CMediaDecoder();
    ~CMediaDecoder();
    CMediaDecoder(const CMediaDecoder&) = delete;
    CMediaDecoder& operator=(const CMediaDecoder&) = delete;

    // Which streams the caller wants; set before Open (default both).
    void SetWant(bool video, bool audio);
    // AC-3 sound handed out as bytes (default) or decoded to PCM.
    void SetPassAc3(bool pass);
    // Output picture size and rate (default 720 x 480 at 29.97).
    void SetTarget(int width, int height, double frameRate);

    // Non-zero on success. Failures set Message(); unless quiet they are also
    // written to the diagnostic log. A wanted stream that the file lacks is
    // switched off with a message; the open fails only when none is left.
    int Open(const std::string& path, bool quiet);
    // Start and length of the range to deliver. A length of 0 or less means
    // "to the end". Non-zero when the position was set.
    int Seek(double startSeconds, double lengthSeconds);
    // Start position for a music segment, in 0.1 ms units.
    int SeekOffset(int64_t offsetTenthMs);
    int Run();
    // Ends the decoding thread; wakes every thread waiting on a queue.
    void Stop();

    // The next picture at the target size and rate into `picture` (allocated
    // to the target size when it is not). Its buffers may be exchanged for
    // ones holding the picture instead of copied into, so pointers into them
    // do not outlive the call. 1, or 0 when the pictures ended.
    int ReadPicture(CYUV420Image& picture);
    // Up to `bytes` of 48 kHz 16-bit stereo little-endian PCM; fewer only at
    // the end.
    int ReadPcm(uint8_t* dest, int bytes);
    // AC-3 bytes as they come (AC-3 sources passed through); 0 at the end.
    int ReadAc3(uint8_t* dest, int bytes);

    // The length in seconds of a file's first audio stream; 0 when none.
    static double ProbeAudioLength(const std::string& path);

    bool HasVideo() const { return wantVideo_; }
    bool HasAudio() const { return wantAudio_; }
    bool AudioIsAc3() const { return audioAc3_; }
    int AudioRate() const { return sampleRate_; }
    int AudioChannels() const { return channels_; }
    int SourceWidth() const { return sourceWidth_; }
    int SourceHeight() const { return sourceHeight_; }
    double SourceFrameRate() const { return sourceRate_; }
    // 100 ns units; -1 when unknown.
    int64_t Duration() const { return duration_; }
    double DurationSeconds() const { return duration_ < 0 ? -1.0 : duration_ / 1e7; }
    bool IsStill() const { return still_; }
    bool IsProgramStream() const { return programStream_; }
    int Interlaced() const { return interlaced_; }
    // The pictures handed out are one field of an interlaced source (the
    // output has one field's height, kOneFieldRows or fewer): they are
    // progressive.
    bool OneField() const;
    int TopFieldFirst() const { return topFieldFirst_; }
    // Media times (100 ns) of the first picture and sound delivered.
    int64_t FirstVideoTime() const { return firstVideoTime_.load(); }
    int64_t FirstAudioTime() const { return firstAudioTime_.load(); }
    // How much later than its first picture the pictures' clock starts (100
    // ns): a first picture from before the range start is shown that much
    // later, so that the range start falls at time 0.
    int64_t VideoClockShift() const;
    // Where the first sound sample belongs on the pictures' clock (100 ns):
    // positive when the sound starts after the first picture, negative when
    // it starts before. Waits (a few seconds at most) until the decoding
    // thread has met both streams; 0 when either is missing or never comes.
    int64_t AudioStartOnVideoClock();
    // Start of the range being delivered (100 ns).
    int64_t RangeStart() const { return rangeStart_; }
    // The form and size pictures travel through the queue in (for tests).
    PictureForm QueueForm() const { return queueForm_; }
    int QueueWidth() const { return queueWidth_; }
    int QueueHeight() const { return queueHeight_; }
    const std::string& Message() const { return message_; }
    const std::string& Path() const { return path_; }
    // Shortens the queue waits (tests).
    void SetQueueWaitLimits(int normalMs);

private:
    struct FrameHeader {
        int64_t start;
        int64_t duration;
    };

    void Fail(int textId, bool quiet, const std::string& detail = {});
    bool ConfigureVideoOutput();
    bool PrepareStill();
    bool ConvertQueued(const uint8_t* data);
    bool ShrinkPicture(const uint8_t* const planes[3], const int strides[3], int width, int height, uint8_t* out);
    void ThreadMain();
    void StopThread();
    void ResetAudio();
    void WriteStreamListing();

    CFfmpegDecoder decoder_;
    std::unique_ptr<CVobStream> vobStream_;
    CTitleSet titleSet_;
    CSampleBuffer videoQueue_;
    CSampleBuffer audioQueue_;
    CResampler resampler_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};

    std::string path_;
    std::string message_;
    bool requestVideo_ = true;   // what the caller asked for
    bool requestAudio_ = true;
    bool wantVideo_ = true;      // what the open file provides of it
    bool wantAudio_ = true;
    bool passAc3_ = true;
    bool opened_ = false;
    bool still_ = false;
    bool programStream_ = false;
    int interlaced_ = 0;
    int topFieldFirst_ = 1;

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    double sourceRate_ = kNtscRate;
    int targetWidth_ = 720;
    int targetHeight_ = 480;
    double targetRate_ = kNtscRate;
    int64_t duration_ = -1;
    int64_t totalDuration_ = -1;
    int64_t rangeStart_ = 0;

    bool audioAc3_ = false;
    int sampleRate_ = 0;
    int channels_ = 0;
    int bits_ = 0;
    bool audioDirect_ = false;  // already 48 kHz 16-bit stereo
    std::vector<uint8_t> audioChunk_;
    std::vector<uint8_t> converted_;
    size_t convertedOffset_ = 0;
    bool audioFlushed_ = false;
    uint64_t pcmBytesRead_ = 0;
    uint64_t pcmBytesDelivered_ = 0;

    // Pictures through the queue: form and size, and whether they were
    // already reduced to the fitted band (placed, not fitted, on output).
    PictureForm queueForm_ = kFormI420;
    int queueWidth_ = 0;
    int queueHeight_ = 0;
    bool queueIsBand_ = false;
    int bandTop_ = 0;
    int queueFrameBytes_ = 0;
    std::vector<uint8_t> audioPending_;  // sound waiting for room, thread side
    CAreaShrinker lumaShrinker_;      // decoder thread: 4:2:0 pictures to the band
    CAreaShrinker chromaShrinker_;
    bool shrinkFields_ = false;
    bool oneField_ = false;  // only the top field is taken (see OneField)
    CYUV420Image sourcePicture_;      // queued picture at its own size, when fitted
    CYUV420Image current_;            // the last picture at the target size
    bool currentHandedOver_ = false;  // current_ is the caller's old buffer
    CYUV420Image stillPicture_;
    bool stillReady_ = false;
    bool haveCurrent_ = false;
    bool videoEnded_ = false;
    CFrameRateConverter rateConverter_;
    int64_t outputFrames_ = 0;
    int64_t previousStart_ = kNoPreviousStart;
    std::atomic<int64_t> firstVideoTime_{-1};
    std::atomic<int64_t> firstAudioTime_{-1};
};

}  // namespace lumivale
