/*
 * Runs one scene's capture. Open clears all per-capture state, opens the device (and, for a V4L2
 * device, its ALSA sound input) and records the stream facts. Run starts one CaptureLoop thread
 * per input, which decodes items, paces a file to its own timestamps and feeds the picture and
 * sound paths until the scene's length is reached. The build then pulls with ReadPicture and
 * ReadPcm, while the counters and first-item times it reads are atomics written by the threads.
 * Stop sets the stop flag and aborts both queues before joining, so that a thread blocked on a
 * queue wakes.
 */
#include "media/capture_source.h"

#include <algorithm>

#include "core/diag_log.h"

namespace lumivale {

namespace {

// Times are in 100 ns units, 10,000,000 a second, like item times and lengthUnits_.
constexpr int64_t kUnitsPerSecond = 10000000;
// Longest sleep of a paced thread between looks at a stop request.
constexpr auto kPaceStep = std::chrono::milliseconds(20);
// How long AudioStartOnVideoClock waits for the first picture and sound.
constexpr int kFirstItemsWaitMs = 5000;

}  // namespace

CCaptureSource::CCaptureSource() { pictures_.SetQueuePictures(kQueuePictures); }

CCaptureSource::~CCaptureSource() { Stop(); }

int CCaptureSource::Open(const CaptureDevice& device, double startSeconds, std::string& error) {
    // Joining the threads comes first because they read from the decoders closed next; clearing
    // every counter lets one object be opened again for another scene.
    Stop();
    device_.Close();
    soundInput_.Close();
    opened_ = hasVideo_ = hasAudio_ = separateSound_ = paced_ = false;
    facts_ = SourceFacts{};
    pictures_.Reset();
    sound_.Reset();
    taken_ = dropped_ = 0;
    covered_ = 0;
    droppedSound_ = 0;
    soundSamples_ = 0;
    delivered_ = 0;
    haveLast_ = false;
    firstVideoTime_ = firstAudioTime_ = -1;

    // On any failure opened_ stays false, so Run, ReadPicture and ReadPcm return 0.
    if (!OpenCaptureInput(device_, device, error)) return 0;
    if (device.kind == ECaptureKind::kV4l2) {
        std::string soundError;
        // When the ALSA input fails the capture goes on, and the sound facts then come from the
        // device's own stream.
        separateSound_ = soundInput_.OpenDevice("alsa", device.audio, {}, &soundError);
        if (!separateSound_) Log("Capture: no sound from %s: %s", device.audio.c_str(), soundError.c_str());
    } else if (device.kind == ECaptureKind::kFile) {
        paced_ = true;
        // The tape position in 100 ns units: 12.5 s seeks to 125,000,000.
        if (startSeconds > 0) device_.Seek(int64_t(startSeconds * kUnitsPerSecond));
    }
    device_.SetPassAc3(false);
    const DecodedStreamInfo& info = device_.Info();
    hasVideo_ = info.hasVideo;
    if (!hasVideo_) {
        error = "no pictures";
        return 0;
    }
    facts_.width = info.width;
    facts_.height = info.height;
    // A rate outside 0..1000 leaves the facts' own frame rate in place.
    if (info.frameRate > 0.0 && info.frameRate < 1000.0) facts_.frameRate = info.frameRate;
    // DV is interlaced, bottom field first, whatever its stream headers say.
    if (info.videoCodec == "dvvideo") {
        facts_.interlaced = 1;
        facts_.topFieldFirst = 0;
    } else {
        // Field order 0 is taken as progressive, 2 as bottom field first, and any other value as
        // top field first.
        facts_.interlaced = info.fieldOrder != 0 ? 1 : 0;
        facts_.topFieldFirst = info.fieldOrder == 2 ? 0 : 1;
    }
    if (separateSound_) soundInput_.SetPassAc3(false);
    const DecodedStreamInfo& soundInfo = separateSound_ ? soundInput_.Info() : info;
    if (soundInfo.hasAudio) {
        facts_.sampleRate = soundInfo.sampleRate;
        facts_.channels = soundInfo.channels;
        facts_.bits = soundInfo.bits;
        // Sound counts as present only when the sound path opens with these facts.
        hasAudio_ = sound_.Open(facts_);
    }
    // The device decodes its own sound only when no separate input supplies it.
    device_.EnableStreams(true, hasAudio_ && !separateSound_);
    if (!pictures_.Queue().Init() || !sound_.Queue().Init()) {
        error = "out of memory";
        return 0;
    }
    opened_ = true;
    return 1;
}

int CCaptureSource::Run() {
    if (!opened_) return 0;
    // A second Run while the video thread runs starts nothing more and still succeeds.
    if (videoThread_.joinable()) return 1;
    if (!pictures_.Configure(device_, facts_)) return 0;
    pictures_.Restart(facts_.frameRate);
    // With no sound the sound queue is ended at once, so its reader sees the end instead of
    // waiting.
    if (!hasAudio_) sound_.Queue().SetEnd();
    stopRequested_ = false;
    // The video thread also delivers the device's own sound when there is no separate input.
    videoThread_ = std::thread([this] { CaptureLoop(device_, true, hasAudio_ && !separateSound_); });
    if (hasAudio_ && separateSound_) soundThread_ = std::thread([this] { CaptureLoop(soundInput_, false, true); });
    return 1;
}

void CCaptureSource::CaptureLoop(CFfmpegDecoder& input, bool video, bool audio) {
    if (video) pictures_.BeginRun();
    if (audio) sound_.BeginRun();
    bool videoDone = !video, audioDone = !audio;
    bool origin = false;
    int64_t originTime = 0;
    Clock::time_point wallStart;
    // Sleeps in steps of at most 20 ms, so a stop request ends the wait within about that time.
    const auto waitUntil = [this](Clock::time_point t) {
        while (!stopRequested_ && Clock::now() < t)
            std::this_thread::sleep_for(std::min<Clock::duration>(kPaceStep, t - Clock::now()));
    };
    DecodedItem item;
    while (!stopRequested_ && !(videoDone && audioDone)) {
        // The picture is decoded straight into the queue's free slot; null means the queue is
        // full.
        uint8_t* space = videoDone ? nullptr : pictures_.WriteSpace();
        input.SetPictureDestination(pictures_.PicturePlace(space), pictures_.FrameBytes());
        // Only streams not yet done are asked for.
        const int kind = input.Next(item, !videoDone, !audioDone);
        if (kind == kDecodedEnd || kind == kDecodedError) break;
        if (kind == kDecodedWait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // Every time is measured from this thread's first item; a paced file waits until as much
        // wall time has passed, so an item 0.5 s (5,000,000 units) after the first goes out
        // 500,000 µs after wallStart.
        if (!origin) {
            origin = true;
            originTime = item.start;
            wallStart = Clock::now();
        }
        const int64_t at = item.start - originTime;
        // A file goes out as a camcorder sends its tape: each item at its time.
        if (paced_) waitUntil(wallStart + std::chrono::microseconds(std::max<int64_t>(0, at) / 10));
        if (kind == kDecodedVideo) {
            // The loop goes on after video is done so that sound can reach the scene's end.
            if (at >= lengthUnits_) {
                videoDone = true;
                continue;
            }
            if (!pictures_.Fits(item)) continue;
            if (pictures_.BeforeFirst()) firstVideoTime_ = std::max<int64_t>(0, at);
            // At 2 s and 29.97 pictures a second: 20,000,000 + 333,667 = 20,333,667 units covered.
            covered_ = std::max<int64_t>(0, at) + int64_t(kUnitsPerSecond / facts_.frameRate);
            // Room may have come while the picture was decoded or waited.
            TakePicture(space ? space : pictures_.WriteSpace(), item);
        } else if (kind == kDecodedAudio) {
            TakeSound(item, at, audioDone);
        }
    }
    // A scene lasts its length, also when its last picture came early.
    if (paced_ && origin && videoDone && audioDone)
        waitUntil(wallStart + std::chrono::microseconds(lengthUnits_ / 10));
    // The decoder is left pointing into no queue memory once the loop ends.
    input.SetPictureDestination(nullptr, 0);
    // Ending the queues lets their readers see the end rather than wait.
    if (video) pictures_.Queue().SetEnd();
    if (audio) sound_.Queue().SetEnd();
}

void CCaptureSource::TakePicture(uint8_t* space, const DecodedItem& item) {
    // Every picture within the scene is counted, so dropped_ is always part of taken_.
    ++taken_;
    if (!space) {
        // The encoder is behind: this picture is lost, and the next one
        // queued covers its time.
        ++dropped_;
        return;
    }
    pictures_.Put(space, item);
}

void CCaptureSource::TakeSound(const DecodedItem& item, int64_t at, bool& done) {
    // Bytes per sample frame: 2 channels of 16 bits give 4.
    const int frameBytes = facts_.channels * (facts_.bits / 8);
    if (frameBytes <= 0 || facts_.sampleRate <= 0) return;
    if (firstAudioTime_ < 0) firstAudioTime_ = std::max<int64_t>(0, at);
    // The sound's length is counted in samples from its first one, so that
    // the blocks' rounded start times do not shorten it.
    const int64_t scene = (lengthUnits_ - firstAudioTime_.load()) * facts_.sampleRate / kUnitsPerSecond;
    // With 100 samples left and a block of 1,024, only 100 (400 bytes) are kept and the sound is
    // done.
    const int64_t samples = std::clamp<int64_t>(scene - soundSamples_, 0, item.bytes / frameBytes);
    soundSamples_ += samples;
    const int bytes = int(samples) * frameBytes;
    if (bytes < item.bytes) done = true;
    if (bytes <= 0) return;
    sound_.Hold(item.data, bytes);
    // Sends until the path takes no more; what is still held is dropped and counted.
    while (sound_.SendHeld() > 0) {
    }
    // The sound queue holds seconds: full, the build is hopelessly behind.
    if (sound_.HasHeld()) droppedSound_ += sound_.DropHeld();
}

int64_t CCaptureSource::AudioStartOnVideoClock() {
    if (!opened_ || !hasAudio_) return 0;
    // Polls about once a millisecond for up to kFirstItemsWaitMs tries, ending early once both
    // first times are known or their queues have ended, or when no video thread runs.
    for (int waited = 0; waited < kFirstItemsWaitMs && videoThread_.joinable(); ++waited) {
        const bool picture = firstVideoTime_.load() >= 0 || pictures_.Queue().IsEnded();
        const bool sound = firstAudioTime_.load() >= 0 || sound_.Queue().IsEnded();
        if (picture && sound) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t a = firstAudioTime_.load(), v = firstVideoTime_.load();
    // Each first time is measured from its own thread's first item; sound at 300,000 and picture
    // at 1,000,000 give -700,000. Either missing gives 0.
    return a < 0 || v < 0 ? 0 : a - v;
}

void CCaptureSource::StopThreads() {
    // The flag is set and the queues aborted before joining, so a thread waiting on a full queue
    // wakes and sees the flag.
    stopRequested_ = true;
    pictures_.Queue().Abort();
    sound_.Queue().Abort();
    if (videoThread_.joinable()) videoThread_.join();
    if (soundThread_.joinable()) soundThread_.join();
}

void CCaptureSource::Stop() { StopThreads(); }

int CCaptureSource::ScenePictures() const {
    // 60 s at 29.97 pictures a second gives 1,798 (1,798.2 truncated).
    return static_cast<int>(double(lengthUnits_) / kUnitsPerSecond * pictures_.TargetRate());
}

int CCaptureSource::ReadPicture(CYUV420Image& picture) {
    if (!opened_ || delivered_ >= ScenePictures()) return 0;
    // Each picture read is kept in last_ for repeating if the device's pictures end early.
    if (pictures_.Read(picture, true, false, lengthUnits_)) {
        if (last_.width != picture.width || last_.height != picture.height)
            if (!last_.Allocate(picture.width, picture.height)) return 0;
        last_.CopyFrom(picture);
        haveLast_ = true;
    } else {
        // The device's pictures have ended: the time they covered is filled.
        const double covered = double(covered_.load()) / kUnitsPerSecond * pictures_.TargetRate();
        // Repeats the last picture until the count covered_ stands for is reached, rounded: 10.01
        // s at 29.97 gives 300.
        if (!haveLast_ || delivered_ >= int(covered + 0.5)) return 0;
        if (picture.width != last_.width || picture.height != last_.height)
            if (!picture.Allocate(last_.width, last_.height)) return 0;
        picture.CopyFrom(last_);
    }
    ++delivered_;
    return 1;
}

int CCaptureSource::ReadPcm(uint8_t* dest, int bytes) {
    // Without sound, or for a non-positive size, nothing is read.
    if (!opened_ || !hasAudio_ || bytes <= 0) return 0;
    return sound_.ReadPcm(dest, bytes);
}

}  // namespace lumivale
