#pragma once
// Test stand-ins for the encoders: sources that hand out prepared
// elementary-stream bytes under the CVideo/CAudio contracts. The audio ones
// are their own packetizers, framing the bytes their own way.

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
class CLpcmSource : public CAudio, public CAudioPacketizer {
public:
    explicit CLpcmSource(std::vector<uint8_t> pcm) : pcm_(std::move(pcm)) {}
    static CLpcmSource* FromWav(const std::string& path);

    AudioKind StreamKind() override { return AudioKind::kLpcm; }
    const CAudioPacketizer& Packetizer() override { return *this; }
    int ReadCoded(uint8_t* dest, int maxBytes) override { return ReadPayload(dest, maxBytes); }
    uint32_t NextTime() override { return nextTime_; }
    uint32_t NextPts() override { return nextTime_; }

    int ReadPayload(uint8_t* dest, int maxBytes) override;
    int FrameCount() const override { return frameCount_; }
    int FirstAccessUnit() const override { return firstAccessUnit_; }
    uint32_t NextTime() const override { return nextTime_; }
    int PendingFrameBytes() const override { return 0; }
    uint32_t FrameTicks() const override { return 150; }
    int FrameBytes(const uint8_t*, int) const override { return 320; }
    int DecoderBufferBytes() const override { return 8192; }
    uint8_t StreamId() const override { return 0xBD; }
    uint16_t PstdBuffer() const override { return 0x603A; }
    bool PstdInEveryPacket() const override { return true; }
    int SubstreamHeaderBytes() const override { return 7; }
    void WriteSubstreamHeader(uint8_t* dest) const override;
    AudioAttributes Attributes() const override { return MakeAudioAttributes(4, 0, 2, false); }

private:
    std::vector<uint8_t> pcm_;
    size_t pos_ = 0;
    int frameCount_ = 0;
    int firstAccessUnit_ = 0;
    uint32_t nextTime_ = 0;
};

// An audio elementary stream of whole frames (MPEG-1 Layer II or AC-3),
// handed out as it is with the time of the next frame to start.
class CFramedAudioSource : public CAudio, public CAudioPacketizer {
public:
    static CFramedAudioSource* FromMp2File(const std::string& path);
    static CFramedAudioSource* FromAc3File(const std::string& path);
    CFramedAudioSource(std::vector<uint8_t> data, std::vector<size_t> frameStarts, AudioKind kind, uint32_t ticksPerFrame);

    AudioKind StreamKind() override { return kind_; }
    const CAudioPacketizer& Packetizer() override { return *this; }
    int ReadCoded(uint8_t* dest, int maxBytes) override { return ReadPayload(dest, maxBytes); }
    uint32_t NextTime() override { return Time(); }
    uint32_t NextPts() override { return Time(); }

    int ReadPayload(uint8_t* dest, int maxBytes) override;
    int FrameCount() const override { return frameCount_; }
    int FirstAccessUnit() const override { return firstAccessUnit_; }
    uint32_t NextTime() const override { return Time(); }
    int PendingFrameBytes() const override { return 0; }
    uint32_t FrameTicks() const override { return ticksPerFrame_; }
    int FrameBytes(const uint8_t* frame, int available) const override;
    int DecoderBufferBytes() const override { return 4096; }
    uint8_t StreamId() const override { return kind_ == AudioKind::kMpeg ? 0xC0 : 0xBD; }
    uint16_t PstdBuffer() const override { return kind_ == AudioKind::kMpeg ? 0x4020 : 0x603A; }
    bool PstdInEveryPacket() const override { return false; }
    int SubstreamHeaderBytes() const override { return kind_ == AudioKind::kMpeg ? 0 : 4; }
    void WriteSubstreamHeader(uint8_t* dest) const override;
    AudioAttributes Attributes() const override {
        return kind_ == AudioKind::kMpeg ? MakeAudioAttributes(2, 0, 2, false) : MakeAudioAttributes(0, 3, 2, false);
    }

    // Test hook: sizes the next reads hand out (fewer than asked), in order.
    std::vector<int> shortReads;

private:
    uint32_t Time() const;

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
