#include "media/media_decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/diag_log.h"
#include "core/regular_file.h"
#include "core/media_time.h"
#include "dvdvideo/language_code.h"
#include "media/dvd_titles.h"
#include "media/video_source_tester.h"
#include "media/vob_stream.h"
#include "platform/image_reader.h"

namespace lumivale {

namespace {

bool IsStillExtension(const std::string& ext) {
    return ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".png";
}

}  // namespace

CMediaDecoder::CMediaDecoder() = default;

CMediaDecoder::~CMediaDecoder() { Stop(); }

void CMediaDecoder::SetWant(bool video, bool audio) {
    requestVideo_ = wantVideo_ = video;
    requestAudio_ = wantAudio_ = audio;
}

void CMediaDecoder::SetPassAc3(bool pass) { passAc3_ = pass; }

void CMediaDecoder::SetTarget(int width, int height, double frameRate) {
    pictures_.SetTarget(width, height, frameRate);
}

void CMediaDecoder::SetQueueWaitLimits(int normalMs) {
    pictures_.Queue().SetWaitLimits(normalMs, normalMs);
    sound_.Queue().SetWaitLimits(normalMs, normalMs);
}

void CMediaDecoder::Fail(EMediaProblem code, bool quiet, const std::string& detail) {
    problem_ = {code, detail};
    if (!quiet) Log("%s: %s %s", path_.c_str(), MediaProblemName(code), detail.c_str());
}

int CMediaDecoder::Open(const std::string& path, bool quiet) {
    Stop();
    decoder_.Close();
    vobStream_.reset();
    path_ = path;
    problem_ = CMediaProblem{};
    opened_ = false;
    facts_ = SourceFacts{};
    range_ = Range{};
    pictures_.Reset();
    sound_.Reset();
    firstVideoTime_ = firstAudioTime_ = -1;

    // A later title of a DVD title set is named by its IFO and its number.
    std::string file;
    int title = 0;
    SplitDvdTitleSource(path, file, title);
    std::string ext = FileExtensionLower(file);
    facts_.still = IsStillExtension(ext);
    // DVD files are read as their title set; a VOB file with any other name
    // is an ordinary program stream file.
    facts_.programStream = (ext == ".vob" || ext == ".ifo" || ext == ".bup") && IsDvdFileName(file);
    wantVideo_ = requestVideo_;
    wantAudio_ = requestAudio_;

    // A pipe with no writer would block the open for ever, a device never
    // end: only regular files are media files (DVD folders come as their IFO).
    // A missing file is left to the decoder, which says so in its words.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && !IsRegularFileUpTo(file, UINT64_MAX)) {
        Fail(EMediaProblem::kNotAFile, quiet, file);
        return 0;
    }
    CVideoSourceTester tester;
    tester.Probe(file);

    std::string reason;
    int ok = 0;
    if (facts_.programStream) {
        if (OpenTitleSet(file, titleSet_, false, title)) {
            vobStream_ = std::make_unique<CVobStream>(titleSet_);
            ok = decoder_.OpenStream(vobStream_.get(), &reason);
        } else {
            reason = title > 1 ? "no title " + std::to_string(title) + " in the title set" : "no VOB file of the title set";
        }
    } else {
        ok = decoder_.Open(file, &reason);
    }
    if (!ok) {
        Log("Cannot open %s: %s", path.c_str(), reason.c_str());
        Fail(wantVideo_ ? EMediaProblem::kUnableToOpenVideo : EMediaProblem::kUnableToOpenAudio, quiet, reason);
        return 0;
    }
    WriteStreamListing();

    decoder_.SetPassAc3(passAc3_);
    const DecodedStreamInfo& info = decoder_.Info();
    // The range is the whole file, whose length is known once the open has
    // succeeded.
    int64_t& duration = range_.duration;
    duration = info.duration;
    if (facts_.programStream && titleSet_.durationSeconds > 0)
        duration = static_cast<int64_t>(titleSet_.durationSeconds * kMediaUnitsPerSecond);

    if (wantAudio_ && !info.hasAudio) {
        Fail(EMediaProblem::kUnableToOpenAudio, quiet);
        wantAudio_ = false;
    }
    if (wantVideo_ && !info.hasVideo) {
        Fail(EMediaProblem::kUnableToOpenVideo, quiet);
        wantVideo_ = false;
    }
    if (!wantAudio_ && !wantVideo_) {
        if (!problem_) Fail(EMediaProblem::kUnableToOpenVideo, quiet);
        return 0;
    }

    if (wantAudio_) {
        facts_.audioAc3 = info.audioAc3;
        facts_.sampleRate = info.sampleRate;
        facts_.channels = info.channels;
        facts_.bits = info.bits;
        facts_.sourceChannels = info.sourceChannels;
        facts_.audioCodec = info.audioCodec;
        facts_.audioLanguage = DvdLanguageCode(info.audioLanguage);
        // Sound the decoder could not convert would be declared on the DVD
        // and never carried: the file is refused instead.
        if (!info.audioProblem.empty()) {
            Fail(EMediaProblem::kUnsupportedAudio, quiet, info.audioProblem);
            return 0;
        }
        if (!sound_.Open(facts_)) {
            Fail(EMediaProblem::kUnsupportedAudio, quiet);
            return 0;
        }
    }

    if (wantVideo_) {
        facts_.width = info.width;
        facts_.height = info.height;
        if (facts_.still) {
            duration = kStillDuration;
            // FFmpeg gives no size for a picture it will not decode (a
            // header claiming more pixels than it allows): our own reader
            // says why, and such a picture is no source.
            if (facts_.width <= 0 || facts_.height <= 0) {
                RgbImage unused;
                std::string why = "no picture size";
                ReadImageFile(file, unused, &why);
                Fail(EMediaProblem::kUnsupportedVideo, quiet, why);
                return 0;
            }
            if (facts_.width > kMaxStillSize || facts_.height > kMaxStillSize) {
                Fail(EMediaProblem::kPhotoTooBig, quiet);
                return 0;
            }
        } else if (facts_.width < kMinVideoSize || facts_.height < kMinVideoSize) {
            Fail(EMediaProblem::kUnsupportedVideo, quiet);
            return 0;
        }
        if (facts_.programStream && titleSet_.frameRate > 0.0) facts_.frameRate = titleSet_.frameRate;
        else if (tester.frameRate > 0.0) facts_.frameRate = tester.frameRate;
        else if (info.frameRate > 0.0 && info.frameRate < 1000.0) facts_.frameRate = info.frameRate;
        // The file's own bytes (MPEG, DV) say most about interlacing; other
        // codecs declare it in their stream headers.
        if (tester.interlaced) {
            facts_.interlaced = 1;
            facts_.topFieldFirst = tester.topFieldFirst;
        } else {
            facts_.interlaced = info.fieldOrder != 0 ? 1 : 0;
            facts_.topFieldFirst = info.fieldOrder == 2 ? 0 : 1;
        }
    } else if (duration < 0) {
        double seconds = ProbeAudioStreamLength(file);
        if (seconds > 0) duration = static_cast<int64_t>(seconds * kMediaUnitsPerSecond);
    }
    facts_.duration = duration;
    decoder_.EnableStreams(wantVideo_, wantAudio_);
    if (!pictures_.Queue().Init() || !sound_.Queue().Init()) {
        Fail(EMediaProblem::kUnableToOpenVideo, quiet, "out of memory");
        return 0;
    }
    if (wantVideo_ && !facts_.still && !pictures_.Configure(decoder_, facts_)) {
        Fail(EMediaProblem::kUnableToOpenVideo, quiet, "out of memory");
        return 0;
    }
    opened_ = true;
    return 1;
}

void CMediaDecoder::WriteStreamListing() {
    std::string folder = LogFolder();
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    FILE* f = std::fopen((folder + "/graph.txt").c_str(), "w");
    if (!f) return;
    std::fprintf(f, "%s\n%s", path_.c_str(), decoder_.StreamListing().c_str());
    std::fclose(f);
}

int CMediaDecoder::Seek(double startSeconds, double lengthSeconds) {
    if (!opened_) return 0;
    Range range;
    range.start = static_cast<int64_t>(std::max(0.0, startSeconds) * kMediaUnitsPerSecond);
    const int64_t length = static_cast<int64_t>(lengthSeconds * kMediaUnitsPerSecond);
    int64_t stop = -1;
    if (length > 0) {
        range.duration = length;
        stop = range.start + length;
    } else {
        range.duration = facts_.duration < 0 ? -1 : std::max<int64_t>(0, facts_.duration - range.start);
    }
    return SeekTo(range, stop);
}

int CMediaDecoder::SeekOffset(int64_t offsetTenthMs) {
    if (!opened_) return 0;
    Range range = range_;
    range.start = std::max<int64_t>(0, offsetTenthMs) * 1000;
    if (facts_.duration >= 0) range.duration = std::max<int64_t>(0, facts_.duration - range.start);
    return SeekTo(range, -1);
}

int CMediaDecoder::SeekTo(const Range& range, int64_t stop) {
    const bool wasRunning = thread_.joinable();
    StopThread();
    range_ = range;
    sound_.Rewind();
    int ok = facts_.still ? 1 : decoder_.Seek(range.start, stop);
    pictures_.Queue().Reset();
    sound_.Queue().Reset();
    if (wasRunning) Run();
    return ok;
}

int CMediaDecoder::Run() {
    if (!opened_) return 0;
    if (thread_.joinable()) return 1;
    CSampleBuffer& videoQueue = pictures_.Queue();
    CSampleBuffer& audioQueue = sound_.Queue();
    if (videoQueue.IsAborted() || audioQueue.IsAborted()) {
        videoQueue.Reset();
        audioQueue.Reset();
    }
    pictures_.Restart(facts_.frameRate);
    if (wantVideo_ && facts_.still) {
        if (!pictures_.StillReady() && !pictures_.PrepareStill(decoder_, facts_)) {
            problem_ = {EMediaProblem::kUnableToOpenVideo, {}};
            return 0;
        }
        // A still picture has no sound worth decoding.
        if (!wantAudio_) return 1;
    } else if (wantVideo_ && !pictures_.Configure(decoder_, facts_)) {
        problem_ = {EMediaProblem::kUnableToOpenVideo, {}};
        return 0;
    }
    stopRequested_ = false;
    thread_ = std::thread([this] { ThreadMain(); });
    return 1;
}

void CMediaDecoder::ThreadMain() {
    // The thread never blocks on one queue while the reader may be waiting
    // on the other: a picture or block of sound that does not fit waits
    // (held by its path), and the decoder holds that stream back and goes
    // on with the other one. Pictures are decoded straight into their place
    // in the queue when it has room; one decoded while it had none waits in
    // the decoder's own buffer (which stays put until the next picture, not
    // decoded while this one waits) and is copied in once room appears.
    CSampleBuffer& videoQueue = pictures_.Queue();
    CSampleBuffer& audioQueue = sound_.Queue();
    pictures_.BeginRun();
    sound_.BeginRun();
    DecodedItem item;
    bool ended = false;
    const bool queueVideo = wantVideo_ && !facts_.still;
    while (!stopRequested_ && !videoQueue.IsAborted() && !audioQueue.IsAborted()) {
        bool moved = false;
        uint8_t* space = queueVideo ? pictures_.WriteSpace() : nullptr;
        if (pictures_.HasHeld() && space) {
            pictures_.PutHeld(space);
            moved = true;
            space = pictures_.WriteSpace();
        }
        const int sent = sound_.SendHeld();
        if (sent < 0) break;
        if (sent > 0) moved = true;
        const bool videoPending = pictures_.HasHeld();
        const bool audioPending = sound_.HasHeld();
        // A stream that has delivered everything ends now, not when the
        // other one does: its reader may be waiting for it.
        if (!videoPending && (ended || decoder_.VideoFinished()) && !videoQueue.IsEnded()) videoQueue.SetEnd();
        if (!audioPending && (ended || decoder_.AudioFinished()) && !audioQueue.IsEnded()) audioQueue.SetEnd();
        if (ended || (videoPending && audioPending)) {
            if (ended && !videoPending && !audioPending) break;
            if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        decoder_.SetPictureDestination(pictures_.PicturePlace(space), pictures_.FrameBytes());
        int kind = decoder_.Next(item, !videoPending, !audioPending);
        if (kind == kDecodedVideo && queueVideo) {
            if (!pictures_.Fits(item)) continue;
            if (pictures_.BeforeFirst()) firstVideoTime_ = item.start;
            pictures_.Put(space, item);
        } else if (kind == kDecodedAudio && wantAudio_) {
            if (firstAudioTime_ < 0) firstAudioTime_ = item.start;
            // AC-3 frames pass as they come; PCM keeps its place on the clock.
            if (facts_.audioAc3) sound_.Hold(item.data, item.bytes);
            else sound_.HoldAt(item.data, item.bytes, item.start);
        } else if (kind == kDecodedWait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else if (kind == kDecodedEnd || kind == kDecodedError) {
            ended = true;
        }
    }
    decoder_.SetPictureDestination(nullptr, 0);
    videoQueue.SetEnd();
    audioQueue.SetEnd();
}

int64_t CMediaDecoder::VideoClockShift() const {
    const int64_t first = firstVideoTime_.load();
    return first >= 0 && first < range_.start ? range_.start - first : 0;
}

int64_t CMediaDecoder::AudioStartOnVideoClock() {
    if (!opened_ || !wantAudio_ || !wantVideo_ || facts_.still) return 0;
    for (int waited = 0; waited < 5000 && thread_.joinable(); ++waited) {
        const bool video = firstVideoTime_.load() >= 0 || pictures_.Queue().IsEnded();
        const bool audio = firstAudioTime_.load() >= 0 || sound_.Queue().IsEnded();
        if (video && audio) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t audio = firstAudioTime_.load();
    const int64_t video = firstVideoTime_.load();
    if (audio < 0 || video < 0) return 0;
    return audio - video + VideoClockShift();
}

void CMediaDecoder::StopThread() {
    if (!thread_.joinable()) return;
    stopRequested_ = true;
    pictures_.Queue().Abort();
    sound_.Queue().Abort();
    thread_.join();
}

void CMediaDecoder::Stop() {
    StopThread();
    // Wake a reader that might still wait on a queue opened but never run.
    pictures_.Queue().Abort();
    sound_.Queue().Abort();
}

int CMediaDecoder::ReadPicture(CYUV420Image& picture) {
    if (!opened_) return 0;
    return pictures_.Read(picture, wantVideo_, facts_.still, range_.duration);
}

int CMediaDecoder::ReadPcm(uint8_t* dest, int bytes) {
    if (!opened_ || bytes <= 0 || !wantAudio_ || facts_.audioAc3) return 0;
    return sound_.ReadPcm(dest, bytes);
}

int CMediaDecoder::ReadAc3(uint8_t* dest, int bytes) {
    if (!opened_ || bytes <= 0 || !wantAudio_ || !facts_.audioAc3) return 0;
    return sound_.ReadAc3(dest, bytes);
}

double CMediaDecoder::ProbeAudioLength(const std::string& path) { return ProbeAudioStreamLength(path); }

}  // namespace lumivale
