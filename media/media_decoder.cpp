#include "media/media_decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/diag_log.h"
#include "core/media_time.h"
#include "core/ui_text.h"
#include "media/video_source_tester.h"
#include "media/vob_stream.h"
#include "picture/pixel_convert.h"

namespace lumivale {

namespace {

constexpr int kHeaderBytes = 16;
constexpr int kPcmChunk = 16384;

bool IsStillExtension(const std::string& ext) {
    return ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".png";
}

// Copies a planar 4:2:0 picture of w x h (Cr before Cb when `crFirst`) into
// dst from row `top` on, as much of it as dst holds.
void CopyPlanar(const uint8_t* data, int w, int h, bool crFirst, CYUV420Image& dst, int top) {
    const uint8_t* y = data;
    const uint8_t* u = y + w * h;
    const uint8_t* v = u + (w / 2) * (h / 2);
    if (crFirst) std::swap(u, v);
    const int cols = std::min(w, dst.width);
    for (int r = 0; r < h && top + r < dst.height; ++r)
        std::memcpy(dst.Y + (top + r) * dst.lumaStride, y + r * w, cols);
    for (int r = 0; r < h / 2 && top / 2 + r < dst.height / 2; ++r) {
        std::memcpy(dst.Cb + (top / 2 + r) * dst.chromaStride, u + r * (w / 2), cols / 2);
        std::memcpy(dst.Cr + (top / 2 + r) * dst.chromaStride, v + r * (w / 2), cols / 2);
    }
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
    targetWidth_ = width & ~1;
    targetHeight_ = height & ~1;
    targetRate_ = frameRate > 0.0 ? frameRate : kNtscRate;
}

void CMediaDecoder::SetQueueWaitLimits(int normalMs) {
    videoQueue_.SetWaitLimits(normalMs, normalMs);
    audioQueue_.SetWaitLimits(normalMs, normalMs);
}

void CMediaDecoder::Fail(int textId, bool quiet, const std::string& detail) {
    message_ = GetText(textId);
    if (!detail.empty()) message_ += " (" + detail + ")";
    if (!quiet) Log("%s: %s", path_.c_str(), message_.c_str());
}

int CMediaDecoder::Open(const std::string& path, bool quiet) {
    Stop();
    decoder_.Close();
    vobStream_.reset();
    path_ = path;
    message_.clear();
    opened_ = false;
    duration_ = totalDuration_ = -1;
    rangeStart_ = 0;
    haveCurrent_ = videoEnded_ = false;
    outputFrames_ = 0;
    firstVideoTime_ = firstAudioTime_ = -1;
    audioAc3_ = audioDirect_ = false;
    sampleRate_ = channels_ = bits_ = 0;
    sourceWidth_ = sourceHeight_ = 0;
    sourceRate_ = kNtscRate;
    interlaced_ = 0;
    topFieldFirst_ = 1;
    stillReady_ = false;
    converted_.clear();
    convertedOffset_ = 0;
    audioFlushed_ = false;

    std::string ext = FileExtensionLower(path);
    still_ = IsStillExtension(ext);
    // DVD files are read as their title set; a VOB file with any other name
    // is an ordinary program stream file.
    programStream_ = (ext == ".vob" || ext == ".ifo" || ext == ".bup") && IsDvdFileName(path);
    wantVideo_ = requestVideo_;
    wantAudio_ = requestAudio_;

    CVideoSourceTester tester;
    tester.Probe(path);

    std::string reason;
    int ok = 0;
    if (programStream_) {
        if (OpenTitleSet(path, titleSet_)) {
            vobStream_ = std::make_unique<CVobStream>(titleSet_);
            ok = decoder_.OpenStream(vobStream_.get(), &reason);
        } else {
            reason = "no VOB file of the title set";
        }
    } else {
        ok = decoder_.Open(path, &reason);
    }
    if (!ok) {
        Log("Cannot open %s: %s", path.c_str(), reason.c_str());
        Fail(wantVideo_ ? text::kUnableToOpenVideo : text::kUnableToOpenAudio, quiet, reason);
        return 0;
    }
    WriteStreamListing();

    decoder_.SetPassAc3(passAc3_);
    const DecodedStreamInfo& info = decoder_.Info();
    duration_ = info.duration;
    if (programStream_ && titleSet_.durationSeconds > 0)
        duration_ = static_cast<int64_t>(titleSet_.durationSeconds * kMediaUnitsPerSecond);

    if (wantAudio_ && !info.hasAudio) {
        Fail(text::kUnableToOpenAudio, quiet);
        wantAudio_ = false;
    }
    if (wantVideo_ && !info.hasVideo) {
        Fail(text::kUnableToOpenVideo, quiet);
        wantVideo_ = false;
    }
    if (!wantAudio_ && !wantVideo_) {
        if (message_.empty()) Fail(text::kUnableToOpenVideo, quiet);
        return 0;
    }

    if (wantAudio_) {
        audioAc3_ = info.audioAc3;
        sampleRate_ = info.sampleRate;
        channels_ = info.channels;
        bits_ = info.bits;
        audioDirect_ = !audioAc3_ && sampleRate_ == CResampler::kOutputRate && channels_ == 2 && bits_ == 16;
        if (!audioAc3_ && !audioDirect_ && !resampler_.Open(sampleRate_, channels_, bits_)) {
            Fail(text::kUnsupportedAudio, quiet);
            return 0;
        }
    }

    if (wantVideo_) {
        sourceWidth_ = info.width;
        sourceHeight_ = info.height;
        if (still_) {
            duration_ = kStillDuration;
            if (sourceWidth_ > kMaxStillSize || sourceHeight_ > kMaxStillSize) {
                Fail(text::kPhotoTooBig, quiet);
                return 0;
            }
        } else if (sourceWidth_ < kMinVideoSize || sourceHeight_ < kMinVideoSize) {
            Fail(text::kUnsupportedVideo, quiet);
            return 0;
        }
        sourceRate_ = kNtscRate;
        if (programStream_ && titleSet_.frameRate > 0.0) sourceRate_ = titleSet_.frameRate;
        else if (tester.frameRate > 0.0) sourceRate_ = tester.frameRate;
        else if (info.frameRate > 0.0 && info.frameRate < 1000.0) sourceRate_ = info.frameRate;
        // The file's own bytes (MPEG, DV) say most about interlacing; other
        // codecs declare it in their stream headers.
        if (tester.interlaced) {
            interlaced_ = 1;
            topFieldFirst_ = tester.topFieldFirst;
        } else {
            interlaced_ = info.fieldOrder != 0 ? 1 : 0;
            topFieldFirst_ = info.fieldOrder == 2 ? 0 : 1;
        }
    } else if (duration_ < 0) {
        double seconds = ProbeAudioStreamLength(path);
        if (seconds > 0) duration_ = static_cast<int64_t>(seconds * kMediaUnitsPerSecond);
    }
    totalDuration_ = duration_;
    decoder_.EnableStreams(wantVideo_, wantAudio_);
    if (!videoQueue_.Init() || !audioQueue_.Init()) {
        Fail(text::kUnableToOpenVideo, quiet, "out of memory");
        return 0;
    }
    if (wantVideo_ && !still_ && !ConfigureVideoOutput()) {
        Fail(text::kUnableToOpenVideo, quiet, "out of memory");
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

bool CMediaDecoder::OneField() const {
    // The half-height DVD pictures (240 and 288 rows) are one field of a TV
    // picture; shown on a TV each row serves both fields.
    return interlaced_ && !still_ && sourceHeight_ % 4 == 0 && targetHeight_ <= kOneFieldRows &&
           2 * targetHeight_ <= sourceHeight_;
}

bool CMediaDecoder::ConfigureVideoOutput() {
    PictureForm form = decoder_.Info().form;
    // An output of one field's height takes one field of an interlaced
    // source: both fields in so few rows would comb on every movement.
    const bool oneField = OneField();
    // 4:2:0 and 4:2:2 pictures need even sizes: an odd source loses its last
    // row or column to the scaler.
    int w = std::max(2, sourceWidth_ & ~1), h = std::max(2, sourceHeight_ & ~1);
    queueIsBand_ = false;
    bandTop_ = 0;
    // Big pictures travel as 4:2:0, the smallest accepted form, so that the
    // queue holds at least two of them.
    if (PictureFormBytes(form, w, h) + kHeaderBytes > CSampleBuffer::kCapacity / 2) form = kFormI420;
    bool tooBig = PictureFormBytes(form, w, h) + kHeaderBytes > CSampleBuffer::kCapacity / 2;
    if (w > 2 * targetWidth_ || h > 2 * targetHeight_ || tooBig || oneField) {
        // Far larger than the output: shrink with a proper area filter straight
        // to the band the fitting would fill, instead of letting the fitting's
        // bilinear scaler skip most of the source pixels.
        FitBand band = ComputeFitBand(targetWidth_, targetHeight_, w, h);
        form = kFormI420;
        w = targetWidth_;
        // Interlaced pictures are shrunk field by field, which wants whole
        // 4:2:0 field pairs.
        h = interlaced_ && !oneField ? std::max(4, band.height & ~3) : std::max(2, band.height & ~1);
        bandTop_ = band.top;
        queueIsBand_ = true;
    }
    queueForm_ = form;
    queueWidth_ = w;
    queueHeight_ = h;
    queueFrameBytes_ = PictureFormBytes(form, w, h);
    using Fields = CFfmpegDecoder::FieldScaling;
    decoder_.SetVideoOutput(form, w, h,
                            oneField ? Fields::kTopField : queueIsBand_ && interlaced_ ? Fields::kApart : Fields::kWhole);
    // 4:2:0 pictures shrink to the band with our own area filter where it
    // can; libswscale does the rest. Fields are shrunk apart, or only the
    // top one is taken.
    decoder_.SetPlanarScaler(nullptr);
    oneField_ = oneField;
    shrinkFields_ = interlaced_ && !oneField && sourceHeight_ % 4 == 0;
    const int fields = shrinkFields_ || oneField ? 2 : 1;
    const int outFields = shrinkFields_ ? 2 : 1;
    if (queueIsBand_ &&
        lumaShrinker_.Setup(sourceWidth_, sourceHeight_ / fields, w, h / outFields) &&
        chromaShrinker_.Setup((sourceWidth_ + 1) / 2, (sourceHeight_ + 1) / 2 / fields, w / 2, h / 2 / outFields)) {
        decoder_.SetPlanarScaler([this](const uint8_t* const planes[3], const int strides[3], int width, int height,
                                        uint8_t* out) { return ShrinkPicture(planes, strides, width, height, out); });
    }
    // The queue uses as many whole pictures as its 2 MiB hold (four at DVD
    // size), so that each lies in one piece: the decoder writes it in place
    // and the reader reads it there.
    const int record = queueFrameBytes_ + kHeaderBytes;
    if (!videoQueue_.Init(std::max(2, CSampleBuffer::kCapacity / record) * record)) return false;
    sourcePicture_.Allocate(std::max(2, w & ~1), std::max(2, h & ~1));
    current_.Allocate(targetWidth_, targetHeight_);
    currentHandedOver_ = false;
    return true;
}

bool CMediaDecoder::ShrinkPicture(const uint8_t* const planes[3], const int strides[3], int width, int height,
                                  uint8_t* out) {
    if (width != sourceWidth_ || height != sourceHeight_) return false;
    const int w = queueWidth_, h = queueHeight_;
    uint8_t* dst[3] = {out, out + size_t(w) * size_t(h), out + size_t(w) * size_t(h) * 5 / 4};
    const int dstStride[3] = {w, w / 2, w / 2};
    const int fields = shrinkFields_ ? 2 : 1;
    // Each field of an interlaced picture is shrunk alone, into its own
    // rows of the output, so that the fields stay apart; or the top field
    // alone fills the output.
    for (int plane = 0; plane < 3; ++plane) {
        CAreaShrinker& shrinker = plane == 0 ? lumaShrinker_ : chromaShrinker_;
        if (oneField_) {
            shrinker.Shrink(planes[plane], strides[plane] * 2, dst[plane], dstStride[plane]);
            continue;
        }
        for (int f = 0; f < fields; ++f)
            shrinker.Shrink(planes[plane] + f * strides[plane], strides[plane] * fields,
                            dst[plane] + f * dstStride[plane], dstStride[plane] * fields);
    }
    return true;
}

int CMediaDecoder::Seek(double startSeconds, double lengthSeconds) {
    if (!opened_) return 0;
    bool wasRunning = thread_.joinable();
    StopThread();
    int64_t start = static_cast<int64_t>(std::max(0.0, startSeconds) * kMediaUnitsPerSecond);
    int64_t length = static_cast<int64_t>(lengthSeconds * kMediaUnitsPerSecond);
    int64_t stop = -1;
    if (length > 0) {
        duration_ = length;
        stop = start + length;
    } else {
        duration_ = totalDuration_ < 0 ? -1 : std::max<int64_t>(0, totalDuration_ - start);
    }
    rangeStart_ = start;
    ResetAudio();
    int ok = still_ ? 1 : decoder_.Seek(start, stop);
    videoQueue_.Reset();
    audioQueue_.Reset();
    if (wasRunning) Run();
    return ok;
}

int CMediaDecoder::SeekOffset(int64_t offsetTenthMs) {
    if (!opened_) return 0;
    bool wasRunning = thread_.joinable();
    StopThread();
    int64_t start = std::max<int64_t>(0, offsetTenthMs) * 1000;
    rangeStart_ = start;
    ResetAudio();
    if (totalDuration_ >= 0) duration_ = std::max<int64_t>(0, totalDuration_ - start);
    int ok = still_ ? 1 : decoder_.Seek(start, -1);
    videoQueue_.Reset();
    audioQueue_.Reset();
    if (wasRunning) Run();
    return ok;
}

bool CMediaDecoder::PrepareStill() {
    if (!ConfigureVideoOutput()) return false;
    DecodedItem item;
    int kind;
    while ((kind = decoder_.Next(item)) == kDecodedAudio) {
    }
    if (kind != kDecodedVideo || !ConvertQueued(item.data)) return false;
    if (!stillPicture_.Allocate(targetWidth_, targetHeight_)) return false;
    stillPicture_.CopyFrom(current_);
    stillReady_ = true;
    return true;
}

void CMediaDecoder::ResetAudio() {
    converted_.clear();
    convertedOffset_ = 0;
    audioFlushed_ = false;
    if (wantAudio_ && !audioAc3_ && !audioDirect_) resampler_.Open(sampleRate_, channels_, bits_);
}

int CMediaDecoder::Run() {
    if (!opened_) return 0;
    if (thread_.joinable()) return 1;
    if (videoQueue_.IsAborted() || audioQueue_.IsAborted()) {
        videoQueue_.Reset();
        audioQueue_.Reset();
    }
    rateConverter_.Reset(sourceRate_, targetRate_);
    outputFrames_ = 0;
    haveCurrent_ = videoEnded_ = false;
    previousStart_ = kNoPreviousStart;
    if (wantVideo_ && still_) {
        if (!stillReady_ || stillPicture_.width != targetWidth_ || stillPicture_.height != targetHeight_) {
            if (!PrepareStill()) {
                message_ = GetText(text::kUnableToOpenVideo);
                return 0;
            }
        }
        // A still picture has no sound worth decoding.
        if (!wantAudio_) return 1;
    } else if (wantVideo_ && !ConfigureVideoOutput()) {
        message_ = GetText(text::kUnableToOpenVideo);
        return 0;
    }
    stopRequested_ = false;
    thread_ = std::thread([this] { ThreadMain(); });
    return 1;
}

void CMediaDecoder::ThreadMain() {
    // The thread never blocks on one queue while the reader may be waiting
    // on the other: a picture or block of sound that does not fit waits
    // here, and the decoder holds that stream back and goes on with the
    // other one. Pictures are decoded straight into their place in the
    // queue when it has room; one decoded while it had none waits in the
    // decoder's own buffer (which stays put until the next picture, not
    // decoded while this one waits) and is copied in once room appears.
    DecodedItem item;
    bool videoPending = false;
    FrameHeader pendingHeader{};
    const uint8_t* pendingPicture = nullptr;
    size_t audioPendingAt = 0;
    bool ended = false;
    const int record = queueFrameBytes_ + kHeaderBytes;
    const bool queueVideo = wantVideo_ && !still_;
    auto put = [&](uint8_t* space, const FrameHeader& header, const uint8_t* picture) {
        std::memset(space, 0, kHeaderBytes);
        std::memcpy(space, &header, sizeof header);
        if (picture != space + kHeaderBytes) std::memcpy(space + kHeaderBytes, picture, size_t(queueFrameBytes_));
        videoQueue_.Commit(record);
    };
    auto room = [](const CSampleBuffer& q) { return q.Capacity() - q.Filled(); };
    while (!stopRequested_ && !videoQueue_.IsAborted() && !audioQueue_.IsAborted()) {
        bool moved = false;
        uint8_t* space = queueVideo ? videoQueue_.WriteSpace(record) : nullptr;
        if (videoPending && space) {
            put(space, pendingHeader, pendingPicture);
            videoPending = false;
            moved = true;
            space = videoQueue_.WriteSpace(record);
        }
        if (audioPendingAt < audioPending_.size()) {
            int n = std::min<int>(room(audioQueue_), static_cast<int>(audioPending_.size() - audioPendingAt));
            n = std::min(n, CSampleBuffer::kCapacity / 4);
            if (n > 0) {
                if (audioQueue_.Write(n, audioPending_.data() + audioPendingAt) == 0) break;
                audioPendingAt += n;
                moved = true;
            }
        }
        bool audioPending = audioPendingAt < audioPending_.size();
        // A stream that has delivered everything ends now, not when the
        // other one does: its reader may be waiting for it.
        if (!videoPending && (ended || decoder_.VideoFinished()) && !videoQueue_.IsEnded()) videoQueue_.SetEnd();
        if (!audioPending && (ended || decoder_.AudioFinished()) && !audioQueue_.IsEnded()) audioQueue_.SetEnd();
        if (ended || (videoPending && audioPending)) {
            if (ended && !videoPending && !audioPending) break;
            if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        decoder_.SetPictureDestination(space ? space + kHeaderBytes : nullptr, queueFrameBytes_);
        int kind = decoder_.Next(item, !videoPending, !audioPending);
        if (kind == kDecodedVideo && queueVideo) {
            if (item.bytes != queueFrameBytes_) continue;
            // Each picture's entry is the time since the one before it (its
            // own length for the first), as the frame-rate conversion wants.
            int64_t duration = PictureDuration(item.start, previousStart_, item.duration, sourceRate_);
            if (previousStart_ == kNoPreviousStart) firstVideoTime_ = item.start;
            previousStart_ = item.start;
            const FrameHeader header{item.start, duration};
            if (space) {
                put(space, header, item.data);
            } else {
                pendingHeader = header;
                pendingPicture = item.data;
                videoPending = true;
            }
        } else if (kind == kDecodedAudio && wantAudio_) {
            if (firstAudioTime_ < 0) firstAudioTime_ = item.start;
            audioPending_.assign(item.data, item.data + item.bytes);
            audioPendingAt = 0;
        } else if (kind == kDecodedWait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else if (kind == kDecodedEnd || kind == kDecodedError) {
            ended = true;
        }
    }
    decoder_.SetPictureDestination(nullptr, 0);
    videoQueue_.SetEnd();
    audioQueue_.SetEnd();
}

int64_t CMediaDecoder::VideoClockShift() const {
    const int64_t first = firstVideoTime_.load();
    return first >= 0 && first < rangeStart_ ? rangeStart_ - first : 0;
}

int64_t CMediaDecoder::AudioStartOnVideoClock() {
    if (!opened_ || !wantAudio_ || !wantVideo_ || still_) return 0;
    for (int waited = 0; waited < 5000 && thread_.joinable(); ++waited) {
        const bool video = firstVideoTime_.load() >= 0 || videoQueue_.IsEnded();
        const bool audio = firstAudioTime_.load() >= 0 || audioQueue_.IsEnded();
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
    videoQueue_.Abort();
    audioQueue_.Abort();
    thread_.join();
}

void CMediaDecoder::Stop() {
    StopThread();
    // Wake a reader that might still wait on a queue opened but never run.
    videoQueue_.Abort();
    audioQueue_.Abort();
}

bool CMediaDecoder::ConvertQueued(const uint8_t* data) {
    int w = queueWidth_, h = queueHeight_;
    const bool planar = queueForm_ == kFormYV12 || queueForm_ == kFormI420;
    if (planar && (queueIsBand_ || (w == current_.width && h == current_.height))) {
        // Planar pictures already at the output width go straight to their
        // rows of the output picture; a buffer that came back from the
        // caller may hold anything where the bars are.
        if (currentHandedOver_ && queueIsBand_) PaintBars(current_, bandTop_, h);
        CopyPlanar(data, w, h, queueForm_ == kFormYV12, current_, queueIsBand_ ? bandTop_ : 0);
        currentHandedOver_ = false;
        return true;
    }
    CYUV420Image& src = sourcePicture_;
    switch (queueForm_) {
    case kFormYV12:
    case kFormI420: CopyPlanar(data, w, h, queueForm_ == kFormYV12, src, 0); break;
    case kFormYUY2: Yuy2ToYuv420(data, src, w * 2); break;
    case kFormUYVY: UyvyToYuv420(data, src, w * 2); break;
    case kFormRGB32:
        // Our RGB32 pictures are top-down: start at the last row.
        RgbToYuv420(data + static_cast<size_t>(w) * 4 * (src.height - 1), -w * 4, src, src.height, 4, false);
        break;
    }
    if (src.width == current_.width && src.height == current_.height) {
        current_.CopyFrom(src);
    } else if (!FitPicture(current_, src)) {
        return false;
    }
    currentHandedOver_ = false;
    return true;
}

int CMediaDecoder::ReadPicture(CYUV420Image& picture) {
    if (!opened_) return 0;
    if (picture.Empty() || picture.width != targetWidth_ || picture.height != targetHeight_)
        if (!picture.Allocate(targetWidth_, targetHeight_)) return 0;
    int64_t limit = duration_ < 0 ? -1 : static_cast<int64_t>(duration_ / 1e7 * targetRate_);

    if (!wantVideo_) {
        // Sound only: a plain black picture for as long as the sound lasts.
        if (limit >= 0 && outputFrames_ >= limit) return 0;
        picture.Clear();
        ++outputFrames_;
        return 1;
    }
    if (still_) {
        if (!stillReady_ || outputFrames_ >= limit) return 0;
        int fade = static_cast<int>(targetRate_ * 3);
        int hold = static_cast<int>(targetRate_ * 5);
        int num, den;
        StillFadeLevel(static_cast<int>(outputFrames_), fade, hold, &num, &den);
        picture.CopyFrom(stillPicture_);
        if (num != den) {
            for (int i = 0; i < picture.lumaSize; ++i) picture.Y[i] = static_cast<uint8_t>(picture.Y[i] * num / den);
            for (int i = 0; i < picture.chromaSize; ++i) {
                picture.Cb[i] = static_cast<uint8_t>(128 + (picture.Cb[i] - 128) * num / den);
                picture.Cr[i] = static_cast<uint8_t>(128 + (picture.Cr[i] - 128) * num / den);
            }
        }
        ++outputFrames_;
        return 1;
    }

    if (current_.Empty()) return 0;
    if (rateConverter_.NeedsFrame()) {
        // Take source pictures until one reaches past this output time; those
        // before it are dropped (a faster source than the output). Each is
        // read where it lies in the queue.
        const int record = queueFrameBytes_ + kHeaderBytes;
        const uint8_t* taken = nullptr;
        while (rateConverter_.NeedsFrame()) {
            if (taken) videoQueue_.Release(record);
            taken = nullptr;
            if (videoEnded_) return 0;
            taken = videoQueue_.ReadSpan(record);
            if (!taken) {
                videoEnded_ = true;
                return 0;
            }
            FrameHeader header;
            std::memcpy(&header, taken, sizeof header);
            rateConverter_.TakeFrame(header.duration);
        }
        const bool converted = ConvertQueued(taken + kHeaderBytes);
        videoQueue_.Release(record);
        if (!converted) return 0;
        haveCurrent_ = true;
    }
    rateConverter_.AdvanceOutput();
    if (!haveCurrent_) return 0;
    if (rateConverter_.NeedsFrame()) {
        // The next output takes a new picture, so this one is handed over
        // instead of copied; current_ takes the caller's old buffer.
        picture.Swap(current_);
        currentHandedOver_ = true;
    } else {
        picture.CopyFrom(current_);
    }
    ++outputFrames_;
    return 1;
}

int CMediaDecoder::ReadPcm(uint8_t* dest, int bytes) {
    if (!opened_ || bytes <= 0 || !wantAudio_ || audioAc3_) return 0;
    int delivered = 0;
    audioChunk_.resize(kPcmChunk);
    while (delivered < bytes) {
        if (convertedOffset_ < converted_.size()) {
            int n = static_cast<int>(std::min<size_t>(bytes - delivered, converted_.size() - convertedOffset_));
            std::memcpy(dest + delivered, converted_.data() + convertedOffset_, n);
            convertedOffset_ += n;
            delivered += n;
            continue;
        }
        converted_.clear();
        convertedOffset_ = 0;
        if (audioFlushed_) break;
        int n = audioQueue_.ReadSome(kPcmChunk, audioChunk_.data());
        if (n == 0) {
            // The end: the converter's last samples still belong to the sound.
            audioFlushed_ = true;
            if (!audioDirect_) resampler_.Flush(converted_);
            continue;
        }
        pcmBytesRead_ += n;
        if (audioDirect_) converted_.assign(audioChunk_.begin(), audioChunk_.begin() + n);
        else resampler_.Convert(audioChunk_.data(), n, converted_);
    }
    pcmBytesDelivered_ += delivered;
    return delivered;
}

int CMediaDecoder::ReadAc3(uint8_t* dest, int bytes) {
    if (!opened_ || bytes <= 0 || !wantAudio_ || !audioAc3_) return 0;
    return audioQueue_.ReadSome(bytes, dest);
}

double CMediaDecoder::ProbeAudioLength(const std::string& path) { return ProbeAudioStreamLength(path); }

}  // namespace lumivale
