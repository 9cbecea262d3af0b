#pragma once
// The decoded media source: opens one media file (video, sound, a still
// picture, or a DVD title set) and hands out pictures fitted to the DVD size
// and rate and 48 kHz 16-bit stereo PCM (or AC-3 bytes unchanged).
//
// A decoding thread writes pictures and sound into two CSampleBuffer queues
// (pictures decoded and shrunk straight into their place there); the build
// thread reads them through ReadPicture and ReadPcm/ReadAc3. The decoder owns
// the file, the thread and what Open learnt (SourceFacts); the way of the
// pictures is a CPicturePath, that of the sound a CSoundPath.
// Lifecycle: SetWant/SetTarget -> Open -> optional Seek -> Run ->
// ReadPicture/ReadPcm until they end -> Stop (also done by the destructor).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "media/media_problem.h"
#include "media/picture_path.h"
#include "media/sound_path.h"
#include "media/source_facts.h"
#include "media/title_set.h"
#include "platform/ffmpeg_decoder.h"

namespace lumivale {

class CVobStream;

class CMediaDecoder {
public:
    // Still pictures are shown this long (100 ns units).
    static constexpr int64_t kStillDuration = 110000000;
    // Largest still picture accepted, in either direction.
    static constexpr int kMaxStillSize = 16384;
    static constexpr int kMinVideoSize = 16;
    static constexpr double kNtscRate = SourceFacts::kNtscRate;
    // Output pictures up to this height are of one field's height.
    static constexpr int kOneFieldRows = CPicturePath::kOneFieldRows;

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

    // Non-zero on success. Failures set Problem(); unless quiet they are also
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
    bool AudioIsAc3() const { return facts_.audioAc3; }
    int AudioRate() const { return facts_.sampleRate; }
    int AudioChannels() const { return facts_.channels; }
    int SourceWidth() const { return facts_.width; }
    int SourceHeight() const { return facts_.height; }
    double SourceFrameRate() const { return facts_.frameRate; }
    // 100 ns units; -1 when unknown.
    int64_t Duration() const { return range_.duration; }
    double DurationSeconds() const { return range_.duration < 0 ? -1.0 : range_.duration / 1e7; }
    bool IsStill() const { return facts_.still; }
    bool IsProgramStream() const { return facts_.programStream; }
    int Interlaced() const { return facts_.interlaced; }
    // The pictures handed out are one field of an interlaced source (the
    // output has one field's height, kOneFieldRows or fewer): they are
    // progressive.
    bool OneField() const { return pictures_.OneField(facts_); }
    int TopFieldFirst() const { return facts_.topFieldFirst; }
    // What Open learnt about the file (fields of streams not delivered keep
    // their defaults).
    const SourceFacts& Facts() const { return facts_; }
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
    int64_t RangeStart() const { return range_.start; }
    // The form and size the decoder delivers pictures in (for tests).
    PictureForm QueueForm() const { return pictures_.QueueForm(); }
    int QueueWidth() const { return pictures_.QueueWidth(); }
    int QueueHeight() const { return pictures_.QueueHeight(); }
    // Why the last Open failed, or a wanted stream was switched off.
    const CMediaProblem& Problem() const { return problem_; }
    const std::string& Path() const { return path_; }
    // Shortens the queue waits (tests).
    void SetQueueWaitLimits(int normalMs);

private:
    // The part of the file being delivered (100 ns units); set by Open to
    // the whole file and by Seek to the range asked for.
    struct Range {
        int64_t start = 0;
        int64_t duration = -1;  // -1 when unknown
    };

    void Fail(EMediaProblem code, bool quiet, const std::string& detail = {});
    // Moves to `range` (decoding up to `stop`, -1 for the end), the thread
    // running again when it ran.
    int SeekTo(const Range& range, int64_t stop);
    void ThreadMain();
    void StopThread();
    void WriteStreamListing();

    CFfmpegDecoder decoder_;
    std::unique_ptr<CVobStream> vobStream_;
    CTitleSet titleSet_;
    CPicturePath pictures_;
    CSoundPath sound_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};

    std::string path_;
    CMediaProblem problem_;
    bool requestVideo_ = true;   // what the caller asked for
    bool requestAudio_ = true;
    bool wantVideo_ = true;      // what the open file provides of it
    bool wantAudio_ = true;
    bool passAc3_ = true;
    bool opened_ = false;
    SourceFacts facts_;
    Range range_;
    // Written by the decoding thread when it meets the first picture and
    // sound of a run; read by the build thread.
    std::atomic<int64_t> firstVideoTime_{-1};
    std::atomic<int64_t> firstAudioTime_{-1};
};

}  // namespace lumivale
