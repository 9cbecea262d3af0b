#pragma once
// A live capture: a camcorder's (or a video device's) pictures at the DVD
// size and rate and its sound as 48 kHz 16-bit stereo PCM, for one scene of
// a set length, delivered as the device sends them.
//
// A capture thread reads the device (a second one reads the sound input of
// a V4L2 device) and puts each picture in a bounded queue. The device does
// not wait: when the queue is full (the encoder has fallen behind) the
// picture is dropped and counted, and the picture after the gap is shown
// for both, so the scene keeps its length and its sound stays in step. A
// file standing in for a camcorder is sent at its own pace, in real time.
// Lifecycle: SetTarget/SetLength -> Open -> Run -> ReadPicture/ReadPcm until
// they end -> Stop (also done by the destructor).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "media/capture_device.h"
#include "media/picture_path.h"
#include "media/sound_path.h"
#include "media/source_facts.h"
#include "platform/ffmpeg_decoder.h"

namespace lumivale {

class CCaptureSource {
public:
    CCaptureSource();
    ~CCaptureSource();
    CCaptureSource(const CCaptureSource&) = delete;
    CCaptureSource& operator=(const CCaptureSource&) = delete;

    // Output picture size and rate (default 720 x 480 at 29.97).
    void SetTarget(int width, int height, double frameRate) { pictures_.SetTarget(width, height, frameRate); }
    // The scene's length in seconds: the capture ends after it.
    void SetLength(int seconds) { lengthUnits_ = int64_t(seconds > 0 ? seconds : 0) * 10000000; }
    // How many pictures wait for the encoder before the next is dropped:
    // about a second's worth rides out the encoder's uneven pace.
    static constexpr int kQueuePictures = 32;
    void SetQueuePictures(int pictures) { pictures_.SetQueuePictures(pictures); }

    // Opens the device; a file starts `startSeconds` in (its tape position).
    // Non-zero on success; otherwise `error` says why.
    int Open(const CaptureDevice& device, double startSeconds, std::string& error);
    // Starts the capture threads. Non-zero on success.
    int Run();
    // Ends the capture; wakes a reader waiting on a queue.
    void Stop();

    // The next picture at the target size and rate (see CMediaDecoder). 0
    // once the scene's pictures have all been read: its length in pictures
    // at the target rate (or as much as the device sent, when its tape
    // ended first), the last one repeated when dropped pictures at the end
    // left the time they covered short (the frame-rate conversion pays
    // drops back over the pictures after them).
    int ReadPicture(CYUV420Image& picture);
    // Up to `bytes` of 48 kHz 16-bit stereo PCM; fewer only at the end.
    int ReadPcm(uint8_t* dest, int bytes);

    bool HasVideo() const { return hasVideo_; }
    bool HasAudio() const { return hasAudio_; }
    int AudioChannels() const { return facts_.channels; }
    int Interlaced() const { return facts_.interlaced; }
    int TopFieldFirst() const { return facts_.topFieldFirst; }
    // Where the first sound belongs on the pictures' clock (100 ns); waits
    // (a few seconds at most) until both have come.
    int64_t AudioStartOnVideoClock();

    // Pictures the device sent within the scene, and those of them dropped
    // because the queue was full.
    int PicturesTaken() const { return taken_.load(); }
    int DroppedPictures() const { return dropped_.load(); }
    // Sound bytes dropped because the sound queue was full.
    int64_t DroppedSoundBytes() const { return droppedSound_.load(); }

private:
    using Clock = std::chrono::steady_clock;
    // One thread's part: which streams of its input it delivers.
    void CaptureLoop(CFfmpegDecoder& input, bool video, bool audio);
    void TakePicture(uint8_t* space, const DecodedItem& item);
    void TakeSound(const DecodedItem& item, int64_t at, bool& done);
    int ScenePictures() const;
    void StopThreads();

    CFfmpegDecoder device_;
    CFfmpegDecoder soundInput_;  // the ALSA input of a V4L2 device
    bool separateSound_ = false;
    bool paced_ = false;         // a file, sent in real time
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    bool opened_ = false;
    SourceFacts facts_;
    int64_t lengthUnits_ = 0;
    int delivered_ = 0;     // pictures read by the build
    CYUV420Image last_;     // the picture last read
    bool haveLast_ = false;
    CPicturePath pictures_;
    CSoundPath sound_;
    std::thread videoThread_;
    std::thread soundThread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> taken_{0};
    std::atomic<int> dropped_{0};
    std::atomic<int64_t> covered_{0};  // scene time the pictures taken cover (100 ns)
    std::atomic<int64_t> droppedSound_{0};
    int64_t soundSamples_ = 0;  // sound samples taken at the source rate
    // Times of the first picture and sound from each thread's start (100 ns).
    std::atomic<int64_t> firstVideoTime_{-1};
    std::atomic<int64_t> firstAudioTime_{-1};
};

}  // namespace lumivale
