#pragma once
// Test stand-ins for the encoders: sources that hand out prepared
// elementary-stream bytes under the CVideo/CAudio contracts.

#include <cstdint>
#include <string>
#include <vector>

#include "core/audio.h"
#include "core/video.h"

namespace lumivale::test {

// Video handed out group of pictures by group of pictures. Each picture j
// (counted across the title) has DTS (j + 1) and PTS (j + 2) frame periods,
// as an I/P-only encoder produces them.
class CGopVideoSource : public CVideo {
public:
    // gops[g] lists the byte size of each picture; the bytes come from `data`
    // in order (data.size() must equal the sum of the sizes).
    CGopVideoSource(std::vector<uint8_t> data, std::vector<std::vector<int>> gops, int fps, int width,
                    int height, int wide);
    // A synthetic stream: `gopCount` groups of `pictures` pictures of
    // `pictureBytes` bytes, filled with a pattern that holds no start code.
    static CGopVideoSource* Synthetic(int gopCount, int pictures, int pictureBytes, int fps = 30,
                                      int width = 720, int height = 480, int wide = 0);
    // An MPEG-2 elementary stream file cut at its GOP headers; nullptr when
    // the file cannot be read or holds no pictures.
    static CGopVideoSource* FromFile(const std::string& m2vPath, int fps, int width, int height, int wide);

    int IsGroupDrained() override;
    uint32_t NextPts() override;
    uint32_t NextDts() override;
    int ResolutionClass() override;
    int FramesPerSecond() override { return fps_; }
    int IsWide() override { return wide_; }
    int SetWide(int wide) override {
        wide_ = wide;
        return 1;
    }
    int ReadCoded(uint8_t* dest, int maxBytes) override;
    int Open(const CDVDParams&) override { return openResult_; }
    int Start() override { return 1; }

    int openResult_ = 1;
    int PictureCount() const { return int(pictureEnds_.size()); }

private:
    // Picture index of the next unread byte, or -1 at the end.
    int NextPicture() const;
    uint32_t FrameTicks(int frames) const;

    std::vector<uint8_t> data_;
    std::vector<size_t> pictureEnds_;  // byte end of each picture
    std::vector<size_t> gopEnds_;      // byte end of each group
    size_t readPos_ = 0;
    size_t gopEnd_ = 0;  // end of the group being handed out
    size_t nextGop_ = 0;
    int fps_;
    int width_;
    int height_;
    int wide_;
};

// LPCM over a 48 kHz 16-bit stereo WAV file (or given PCM), framed in 1/600 s
// frames of 320 bytes; the samples are swapped to big-endian.
class CLpcmSource : public CAudio {
public:
    explicit CLpcmSource(std::vector<uint8_t> pcm) : pcm_(std::move(pcm)) {}
    static CLpcmSource* FromWav(const std::string& path);

    AudioKind StreamKind() override { return AudioKind::kLpcm; }
    int FirstAccessUnit() override { return firstAccessUnit_; }
    int FrameCount() override { return frameCount_; }
    int ReadCoded(uint8_t* dest, int maxBytes) override;
    uint32_t NextTime() override { return nextTime_; }
    uint32_t NextPts() override { return nextTime_; }

private:
    std::vector<uint8_t> pcm_;
    size_t pos_ = 0;
    int frameCount_ = 0;
    int firstAccessUnit_ = 0;
    uint32_t nextTime_ = 0;
};

// An audio elementary stream of whole frames (MPEG-1 Layer II or AC-3),
// handed out as it is with the time of the next frame to start.
class CFramedAudioSource : public CAudio {
public:
    static CFramedAudioSource* FromMp2File(const std::string& path);
    static CFramedAudioSource* FromAc3File(const std::string& path);
    CFramedAudioSource(std::vector<uint8_t> data, std::vector<size_t> frameStarts, AudioKind kind, uint32_t ticksPerFrame);

    AudioKind StreamKind() override { return kind_; }
    int FirstAccessUnit() override { return firstAccessUnit_; }
    int FrameCount() override { return frameCount_; }
    int ReadCoded(uint8_t* dest, int maxBytes) override;
    uint32_t NextTime() override;
    uint32_t NextPts() override { return NextTime(); }
    int QuantizationCode() override { return kind_ == AudioKind::kAc3 ? 3 : 0; }

    // Test hook: sizes the next reads hand out (fewer than asked), in order.
    std::vector<int> shortReads;

private:
    std::vector<uint8_t> data_;
    std::vector<size_t> frameStarts_;
    AudioKind kind_;
    uint32_t ticksPerFrame_;
    size_t pos_ = 0;
    int frameCount_ = 0;
    int firstAccessUnit_ = 0;
};

std::vector<uint8_t> ReadAll(const std::string& path);

}  // namespace lumivale::test
