#include "slideshow/photo_slide_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/diag_log.h"
#include "media/media_decoder.h"

namespace lumivale {

namespace {

constexpr int64_t kMaxUnits = std::numeric_limits<int32_t>::max();

// Time-line values are 32-bit; very long shows saturate instead of wrapping
// round to negative times that would replay the sound from the start.
int32_t ClampUnits(int64_t units) { return int32_t(std::clamp<int64_t>(units, 0, kMaxUnits)); }
int32_t ClampUnits(double units) {
    if (!(units > 0)) return 0;
    return units >= double(kMaxUnits) ? int32_t(kMaxUnits) : int32_t(units);
}

// A time-line position as a PCM byte offset on a whole sample frame
// (48 000 frames of 4 bytes a second: 4.8 frames per unit).
int64_t UnitsToBytes(int64_t units) { return (std::max<int64_t>(units, 0) * 24 / 5) * 4; }

}  // namespace

CPhotoSlideSource::CPhotoSlideSource() = default;

CPhotoSlideSource::~CPhotoSlideSource() { CloseSegmentDecoder(); }

void CPhotoSlideSource::Setup(int width, int height, double frameRate) {
    width_ = width;
    height_ = height;
    if (!fx_.Setup(width, height, frameRate)) Log("slide show: picture size %dx%d refused", width, height);
    // The audio time line divides by the rate: a rate of 0 (or nonsense)
    // falls back to the rate the compositor counts frames with.
    frameRate_ = std::isfinite(frameRate) && frameRate > 0.0 ? frameRate : fx_.FrameRate();
    scratchA_.Allocate(width, height);
    scratchB_.Allocate(width, height);
    slides_.clear();
    totalFrames_ = 0;
    frameInSlide_ = 0;
    currentSlide_ = 0;
}

void CPhotoSlideSource::AddPhoto(const std::string& path, int showMs, int transitionMs, int32_t transitionType,
                                 int32_t panZoomType) {
    if (int(slides_.size()) >= kMaxSlides) return;
    Slide slide;
    slide.path = path;
    slide.showMs = std::max(showMs, 0);
    slide.transitionMs = std::max(transitionMs, 0);
    slide.transitionType = transitionType;
    slide.panZoomType = panZoomType;
    slide.frames = fx_.CountFrames(&scratchA_, &scratchB_, slide.showMs / 1000.0, slide.transitionMs / 1000.0,
                                   transitionType);
    // The picture count is a 32-bit figure the encoder and the time line rely on.
    if (slide.frames > std::numeric_limits<int>::max() - totalFrames_) return;
    totalFrames_ += slide.frames;
    slides_.push_back(std::move(slide));
}

int CPhotoSlideSource::SlideFrames(int slide) const {
    return slide >= 0 && slide < int(slides_.size()) ? slides_[size_t(slide)].frames : 0;
}

void CPhotoSlideSource::NextFrame(CYUV420Image& frame) {
    const int count = int(slides_.size());
    if (frameInSlide_ >= SlideFrames(currentSlide_) && currentSlide_ < count - 1) {
        ++currentSlide_;
        frameInSlide_ = 0;
    }
    if (frameInSlide_ == 0) {
        const bool have = currentSlide_ >= 0 && currentSlide_ < count;
        const bool haveNext = currentSlide_ + 1 < count;
        static const Slide kNoSlide;
        const Slide& cur = have ? slides_[size_t(currentSlide_)] : kNoSlide;
        const Slide& next = haveNext ? slides_[size_t(currentSlide_) + 1] : kNoSlide;
        fx_.BeginSlide(cur.path, haveNext ? next.path : std::string(), cur.transitionType, cur.panZoomType,
                       haveNext ? next.panZoomType : kPanZoomNone, cur.showMs / 1000.0, cur.transitionMs / 1000.0);
    }
    const CYUV420Image& picture = fx_.FrameAt();
    ++frameInSlide_;
    // A frame of another size (or a compositor that refused its size) must not
    // be copied across: the caller gets black instead of an overrun.
    if (!picture.Empty() && picture.width == frame.width && picture.height == frame.height)
        frame.CopyFrom(picture);
    else
        frame.Clear();
}

void CPhotoSlideSource::AddNarration(const std::string& path, int photoIndex) {
    if (int(narrations_.size()) >= kMaxNarrations) return;
    const int32_t units = ClampUnits(CMediaDecoder::ProbeAudioLength(path) * kAudioUnitsPerSecond);
    if (units <= 0) {
        Log("slide show: narration \"%s\" has no sound; left out", path.c_str());
        return;
    }
    narrations_.push_back(AudioFile{path, photoIndex, units});
}

void CPhotoSlideSource::AddMusic(const std::string& path) {
    if (int(music_.size()) >= kMaxMusicFiles) return;
    const int32_t units = ClampUnits(CMediaDecoder::ProbeAudioLength(path) * kAudioUnitsPerSecond);
    if (units <= 0) {
        Log("slide show: music \"%s\" has no sound; left out", path.c_str());
        return;
    }
    music_.push_back(AudioFile{path, 0, units});
}

void CPhotoSlideSource::BuildAudioTimeline() {
    CloseSegmentDecoder();
    segments_.clear();
    segmentIndex_ = 0;
    positionBytes_ = 0;

    // Music back to back from the start, neither looped nor cut at the end
    // of the pictures.
    int64_t t = 0;
    for (size_t i = 0; i < music_.size() && segments_.size() < size_t(kMaxAudioSegments); ++i) {
        AudioSegment seg;
        seg.start = ClampUnits(t);
        seg.end = ClampUnits(int64_t(seg.start) + music_[i].duration);
        seg.kind = kSegmentMusic;
        seg.index = int32_t(i);
        segments_.push_back(seg);
        t += music_[i].duration;
    }

    // Each narration starts with its slide; it pauses whatever plays then
    // and pushes the rest of the time line later by its length.
    for (size_t j = 0; j < narrations_.size(); ++j) {
        const AudioFile& n = narrations_[j];
        if (n.photoIndex < 0 || n.photoIndex >= int(slides_.size())) {
            Log("slide show: narration \"%s\" belongs to no slide; left out", n.path.c_str());
            continue;
        }
        int64_t frames = 0;
        for (int k = 0; k < n.photoIndex; ++k) frames += slides_[size_t(k)].frames;
        const double s = double(frames) * kAudioUnitsPerSecond / frameRate_;
        const int32_t start = ClampUnits(s);
        const int64_t duration = n.duration;

        size_t k = 0;
        while (k < segments_.size() && !(segments_[k].start <= s && s < segments_[k].end)) ++k;
        if (k == segments_.size()) {
            if (segments_.size() >= size_t(kMaxAudioSegments)) {
                Log("slide show: too many sound segments; narration \"%s\" left out", n.path.c_str());
                continue;
            }
            // Past every segment: silence until it starts. Kept in time
            // order so the cursor, which only moves forward, reaches it.
            AudioSegment seg{start, ClampUnits(int64_t(start) + duration), kSegmentNarration, int32_t(j), 0};
            auto at = std::find_if(segments_.begin(), segments_.end(),
                                   [&](const AudioSegment& a) { return a.start > start; });
            segments_.insert(at, seg);
            continue;
        }
        if (segments_.size() + 2 > size_t(kMaxAudioSegments)) {
            Log("slide show: too many sound segments; narration \"%s\" left out", n.path.c_str());
            continue;
        }
        const AudioSegment old = segments_[k];
        const int32_t played = ClampUnits(int64_t(s - old.start));
        for (size_t m = k + 1; m < segments_.size(); ++m) {
            segments_[m].start = ClampUnits(int64_t(segments_[m].start) + duration);
            segments_[m].end = ClampUnits(int64_t(segments_[m].end) + duration);
        }
        segments_[k].end = ClampUnits(int64_t(old.start) + played);
        AudioSegment narration{start, ClampUnits(int64_t(start) + duration), kSegmentNarration, int32_t(j), 0};
        AudioSegment rest{narration.end, ClampUnits(int64_t(old.end) + duration), old.kind, old.index,
                          ClampUnits(int64_t(old.offset) + played)};
        segments_.insert(segments_.begin() + std::ptrdiff_t(k) + 1, {narration, rest});
    }
}

double CPhotoSlideSource::AudioPosition() const { return double(positionBytes_) * 10.0 / 192.0; }

int64_t CPhotoSlideSource::PictureLengthPcmBytes() const {
    const double seconds = (double(totalFrames_) + 5.0) / frameRate_;
    return int64_t(seconds * 48000.0) * 4;
}

void CPhotoSlideSource::OpenSegmentDecoder(const AudioSegment& segment) {
    CloseSegmentDecoder();
    decoderOpened_ = true;
    const bool narration = segment.kind == kSegmentNarration;
    const std::vector<AudioFile>& list = narration ? narrations_ : music_;
    const std::string path =
        segment.index >= 0 && segment.index < int(list.size()) ? list[size_t(segment.index)].path : std::string();
    if (path.empty()) return;
    auto decoder = std::make_unique<CMediaDecoder>();
    decoder->SetWant(false, true);
    decoder->SetTarget(720, 480, CMediaDecoder::kNtscRate);
    if (!decoder->Open(path, true)) {
        Log("slide show: \"%s\" cannot be opened; its %.1f s play as silence", path.c_str(),
            (segment.end - segment.start) / double(kAudioUnitsPerSecond));
        return;
    }
    if (!narration && segment.offset > 0) decoder->SeekOffset(segment.offset);
    if (!decoder->Run()) return;
    decoder_ = std::move(decoder);
}

void CPhotoSlideSource::CloseSegmentDecoder() {
    if (decoder_) decoder_->Stop();
    decoder_.reset();
    decoderOpened_ = false;
}

int CPhotoSlideSource::ReadAudio(uint8_t* buffer, int bytes) {
    if (!buffer || bytes < 4) return 0;
    bytes &= ~3;
    int done = 0;
    while (done < bytes && segmentIndex_ < segments_.size()) {
        const AudioSegment& seg = segments_[segmentIndex_];
        const int64_t segStart = UnitsToBytes(seg.start);
        const int64_t segEnd = UnitsToBytes(seg.end);
        if (positionBytes_ < segStart) {
            // Silence until the segment starts.
            const int n = int(std::min<int64_t>(bytes - done, segStart - positionBytes_));
            std::memset(buffer + done, 0, size_t(n));
            done += n;
            positionBytes_ += n;
            continue;
        }
        if (positionBytes_ < segEnd) {
            if (!decoderOpened_) OpenSegmentDecoder(seg);
            const int n = int(std::min<int64_t>(bytes - done, segEnd - positionBytes_));
            std::memset(buffer + done, 0, size_t(n));
            // A file shorter than its measured length leaves the rest silent.
            if (decoder_ && decoder_->HasAudio()) decoder_->ReadPcm(buffer + done, n);
            done += n;
            positionBytes_ += n;
        }
        if (positionBytes_ >= segEnd) {
            CloseSegmentDecoder();
            ++segmentIndex_;
        }
    }
    return done;
}

}  // namespace lumivale
