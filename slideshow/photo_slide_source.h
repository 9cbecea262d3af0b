#pragma once
// A slide show as a stream of pictures and sound: the ordered slides (photo,
// show time, transition time, transition, pan/zoom), the background music and
// the per-slide narrations. Pictures come one per call at the DVD frame rate,
// composed by the CImageFx it owns; sound comes as 48 kHz 16-bit stereo PCM
// laid out on one audio time line before delivery starts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/yuv_image.h"
#include "slideshow/image_fx.h"

namespace lumivale {

class CMediaDecoder;

inline constexpr int kMaxSlides = 800;
inline constexpr int kMaxNarrations = 128;
inline constexpr int kMaxMusicFiles = 99;
inline constexpr int kMaxAudioSegments = 1024;

// Audio time-line units: 0.1 ms (10 000 a second).
inline constexpr int kAudioUnitsPerSecond = 10000;

// One stretch of the show's sound: music file `index` (kind 1) or narration
// `index` (kind 2) from `offset` units into the file, between start and end.
struct AudioSegment {
    int32_t start = 0;
    int32_t end = 0;
    int32_t kind = 0;
    int32_t index = 0;
    int32_t offset = 0;
};

inline constexpr int32_t kSegmentMusic = 1;
inline constexpr int32_t kSegmentNarration = 2;

class CPhotoSlideSource {
public:
    CPhotoSlideSource();
    ~CPhotoSlideSource();
    CPhotoSlideSource(const CPhotoSlideSource&) = delete;
    CPhotoSlideSource& operator=(const CPhotoSlideSource&) = delete;

    // Picture size and rate; empties the slide list. Call before adding.
    void Setup(int width, int height, double frameRate);
    // Appends a slide (ignored beyond kMaxSlides). Times in milliseconds.
    void AddPhoto(const std::string& path, int showMs, int transitionMs, int32_t transitionType,
                  int32_t panZoomType);
    // Appends a narration for slide `photoIndex` (its length is probed; a file
    // of no length, or one beyond kMaxNarrations, is left out).
    void AddNarration(const std::string& path, int photoIndex);
    // Appends a background music file (same rules, kMaxMusicFiles).
    void AddMusic(const std::string& path);
    // Lays out the sound; once, after every slide, narration and music.
    void BuildAudioTimeline();

    // The next picture into `frame` (allocated at the Setup size).
    void NextFrame(CYUV420Image& frame);
    // Up to `bytes` of the show's PCM (a multiple of 4); 0 once the time line
    // is over.
    int ReadAudio(uint8_t* buffer, int bytes);

    // Sum of the slides' frame counts: consumers ask for TotalFrames() + 5.
    int TotalFrames() const { return totalFrames_; }
    int PhotoCount() const { return static_cast<int>(slides_.size()); }
    int NarrationCount() const { return static_cast<int>(narrations_.size()); }
    int MusicCount() const { return static_cast<int>(music_.size()); }
    int SlideFrames(int slide) const;
    double FrameRate() const { return frameRate_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<AudioSegment>& Segments() const { return segments_; }
    // Sound delivered so far by ReadAudio, in time-line units (0.1 ms).
    double AudioPosition() const;
    // Length of the pictures (TotalFrames() + 5 at the Setup rate) in PCM
    // bytes of 48 kHz 16-bit stereo: what a silent sound track must last.
    int64_t PictureLengthPcmBytes() const;

    // Layer II (true) or LPCM (false) sound; the build driver decides.
    bool Compressed() const { return compressed_; }
    void SetCompressed(bool compressed) { compressed_ = compressed; }

private:
    struct Slide {
        std::string path;
        int showMs = 0;
        int transitionMs = 0;
        int32_t transitionType = kTransitionNone;
        int32_t panZoomType = kPanZoomNone;
        int frames = 0;
    };
    struct AudioFile {
        std::string path;
        int photoIndex = 0;   // narrations only
        int32_t duration = 0; // time-line units
    };

    CImageFx fx_;
    std::vector<Slide> slides_;
    std::vector<AudioFile> narrations_;
    std::vector<AudioFile> music_;
    std::vector<AudioSegment> segments_;
    int totalFrames_ = 0;
    int frameInSlide_ = 0;
    int currentSlide_ = 0;
    double frameRate_ = 29.97;
    int width_ = 0, height_ = 0;
    bool compressed_ = true;

    void OpenSegmentDecoder(const AudioSegment& segment);
    void CloseSegmentDecoder();

    // The audio cursor. The position is kept in PCM bytes so that segment
    // boundaries fall on exact sample frames rather than on read calls.
    size_t segmentIndex_ = 0;
    std::unique_ptr<CMediaDecoder> decoder_;
    bool decoderOpened_ = false;
    int64_t positionBytes_ = 0;

    CYUV420Image scratchA_, scratchB_;
};

}  // namespace lumivale
