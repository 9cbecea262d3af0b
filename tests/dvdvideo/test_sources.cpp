/*
 * In-memory sources of coded pictures and sound, read from elementary stream files, for feeding
 * the multiplexer in tests. CGopVideoSource splits an MPEG-2 video stream, or a made-up one, into
 * pictures and groups and hands out one group at a time, taking DTS and PTS from the picture
 * index. CLpcmSource holds WAV samples and serves them byte-swapped in whole sample frames.
 * CFramedAudioSource indexes MP2 or AC-3 frames by walking their headers. Each audio ReadPayload
 * records how many frames begin in the bytes it returned and where the first one starts;
 * WriteSubstreamHeader writes those figures, so it must follow the read it describes.
 */
#include "tests/dvdvideo/test_sources.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio/ac3_framer.h"
#include "audio/mpa_framer.h"
#include "core/byte_io.h"

namespace lumivale::test {

// Returns an empty vector when the file cannot be opened.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// pictureEnds_ holds each picture's end offset as a running sum, and gopEnds_ each group's: groups
// {100, 50} and {80} give pictureEnds_ 100, 150, 230 and gopEnds_ 150, 230. The data is then cut,
// or zero-extended, to that total.
CGopVideoSource::CGopVideoSource(std::vector<uint8_t> data, std::vector<std::vector<int>> gops, int fps,
                                 int width, int height, int wide)
    : data_(std::move(data)), fps_(fps), width_(width), height_(height), wide_(wide) {
    size_t end = 0;
    for (const auto& gop : gops) {
        for (int bytes : gop) pictureEnds_.push_back(end += size_t(bytes));
        gopEnds_.push_back(end);
    }
    data_.resize(end);
}

CGopVideoSource* CGopVideoSource::Synthetic(int gopCount, int pictures, int pictureBytes, int fps, int width,
                                            int height, int wide) {
    std::vector<std::vector<int>> gops(size_t(gopCount), std::vector<int>(size_t(pictures), pictureBytes));
    std::vector<uint8_t> data(size_t(gopCount) * size_t(pictures) * size_t(pictureBytes));
    // The filler runs from 0x40 to 0x7C and holds no zero byte, so no start code can appear
    // between the picture headers.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0x40 + (i % 61));
    // Each picture begins with a picture header: an I picture first in its
    // group, P pictures after it.
    for (size_t k = 0; k * size_t(pictureBytes) + 6 <= data.size(); ++k) {
        uint8_t* h = data.data() + k * size_t(pictureBytes);
        const int type = k % size_t(pictures) == 0 ? 1 : 2;
        // Start code 00 00 01 00, then a temporal reference of zero, with the coding type in bits
        // 5 to 3 of the sixth byte.
        h[0] = 0x00, h[1] = 0x00, h[2] = 0x01, h[3] = 0x00, h[4] = 0x00, h[5] = uint8_t(type << 3);
    }
    return new CGopVideoSource(std::move(data), std::move(gops), fps, width, height, wide);
}

// Returns null when the file holds no picture start code.
CGopVideoSource* CGopVideoSource::FromFile(const std::string& m2vPath, int fps, int width, int height, int wide) {
    std::vector<uint8_t> data = ReadAll(m2vPath);
    // Each picture owns the sequence and GOP headers in front of it; a group
    // starts with the picture whose headers hold a GOP header.
    std::vector<size_t> starts;
    std::vector<bool> startsGop;
    size_t pendingHeader = std::string::npos;
    bool pendingGop = false;
    // Sequence and GOP header codes (0xB3, 0xB8) are remembered until the next picture start code
    // (0x00), and that picture begins at the first of them. Other start codes are passed over. The
    // first picture always begins at offset 0 and opens a group.
    for (size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t code = data[i + 3];
        if (code == 0xB3 || code == 0xB8) {
            if (pendingHeader == std::string::npos) pendingHeader = i;
            if (code == 0xB8) pendingGop = true;
        } else if (code == 0x00) {
            starts.push_back(starts.empty() ? 0 : (pendingHeader != std::string::npos ? pendingHeader : i));
            startsGop.push_back(pendingGop || starts.size() == 1);
            pendingHeader = std::string::npos;
            pendingGop = false;
        }
        // After a match the index moves past the whole four-byte start code.
        i += 3;
    }
    if (starts.empty()) return nullptr;
    std::vector<std::vector<int>> gops;
    for (size_t p = 0; p < starts.size(); ++p) {
        const size_t end = p + 1 < starts.size() ? starts[p + 1] : data.size();
        // A picture opens a new group only when a GOP header comes before it.
        if (startsGop[p] || gops.empty()) gops.emplace_back();
        gops.back().push_back(int(end - starts[p]));
    }
    return new CGopVideoSource(std::move(data), std::move(gops), fps, width, height, wide);
}

// In 90 kHz ticks: 3600 per picture at 25 fps, and 3003 (30000/1001) for any other rate.
uint32_t CGopVideoSource::FrameTicks(int frames) const {
    return fps_ == 25 ? uint32_t(frames) * 3600u : uint32_t(frames) * 3003u;
}

// readPos_ lies in the first picture whose end is above it: with ends 100 and 150, a readPos_ of
// 100 gives picture 1. Returns -1 once all the data has been read.
int CGopVideoSource::NextPicture() const {
    if (readPos_ >= data_.size()) return -1;
    return int(std::upper_bound(pictureEnds_.begin(), pictureEnds_.end(), readPos_) - pictureEnds_.begin());
}

int CGopVideoSource::IsGroupDrained() { return readPos_ == gopEnd_ ? 1 : 0; }

// Picture j is decoded after j + 1 frame times and shown one frame later: picture 0 of an NTSC
// source has DTS 3003 and PTS 6006.
uint32_t CGopVideoSource::NextDts() {
    const int j = NextPicture();
    return j < 0 ? kEndOfStream : FrameTicks(j + 1);
}

uint32_t CGopVideoSource::NextPts() {
    const int j = NextPicture();
    return j < 0 ? kEndOfStream : FrameTicks(j + 2);
}

// A width of 720 gives 0 and 704 gives 1. Any other width gives 2, or 3 when the height is at most
// 400.
int CGopVideoSource::ResolutionClass() {
    if (width_ == 720) return 0;
    if (width_ == 704) return 1;
    return 2 + (height_ < 401 ? 1 : 0);
}

// A new group is opened only once the previous one has been read to its end, so no read crosses a
// group boundary. Returns 0 after the last group is drained.
int CGopVideoSource::ReadCoded(uint8_t* dest, int maxBytes) {
    if (readPos_ == gopEnd_) {
        if (nextGop_ >= gopEnds_.size()) return 0;
        gopEnd_ = gopEnds_[nextGop_++];
    }
    const int n = CodedCopyLength(int(gopEnd_ - readPos_), maxBytes);
    std::memcpy(dest, data_.data() + readPos_, size_t(n));
    readPos_ += size_t(n);
    return n;
}

// Walks the RIFF chunks from offset 12, skipping the pad byte after each odd-sized chunk, and
// keeps the first "data" chunk, cut at the file's end. Returns null for a non-RIFF file or one
// without a data chunk.
CLpcmSource* CLpcmSource::FromWav(const std::string& path) {
    const std::vector<uint8_t> wav = ReadAll(path);
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0) return nullptr;
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        const uint32_t size = GetLE32(wav.data(), at + 4);
        if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            const size_t end = std::min(wav.size(), at + 8 + size_t(size));
            return new CLpcmSource(std::vector<uint8_t>(wav.begin() + long(at + 8), wav.begin() + long(end)));
        }
        at += 8 + size + (size & 1);
    }
    return nullptr;
}

int CLpcmSource::ReadPayload(uint8_t* dest, int maxBytes) {
    // An odd room is first reduced by 7, and the result is rounded down to whole 4-byte sample
    // frames: 2011 becomes 2004.
    const int request = (maxBytes & 1) ? maxBytes - 7 : maxBytes;
    // The remainder at the end goes out in whole sample frames.
    int n = int(std::min<size_t>(size_t(std::max(request, 0)), pcm_.size() - pos_)) & ~3;
    // Each 16-bit WAV sample is written with its two bytes swapped, high byte first.
    for (int i = 0; i + 1 < n; i += 2) {
        dest[i] = pcm_[pos_ + size_t(i) + 1];
        dest[i + 1] = pcm_[pos_ + size_t(i)];
    }
    // Frames here are 320 bytes, which is 80 stereo 16-bit sample frames. gap is the distance to
    // the next frame boundary: at a pos_ of 2004 it is 236, so a read of 2004 bytes holds (2004 -
    // 236 + 319) / 320 = 6 frame starts, the first of them 236 bytes in.
    const int gap = int((320 - pos_ % 320) % 320);
    frameCount_ = 0;
    firstAccessUnit_ = 0;
    if (n > gap) {
        firstAccessUnit_ = gap;
        frameCount_ = (n - gap + 319) / 320;
    }
    pos_ += size_t(n);
    // The next time is the start of the next whole frame, at 150 ticks per 80 samples at 48 kHz: a
    // pos_ of 2004 gives 7 × 150 = 1050. The stream ends once nothing was read or fewer than 4
    // bytes remain.
    nextTime_ = (n == 0 || pos_ + 4 > pcm_.size()) ? kEndOfStream : uint32_t((pos_ + 319) / 320 * 150);
    return n;
}

CFramedAudioSource::CFramedAudioSource(std::vector<uint8_t> data, std::vector<size_t> frameStarts, AudioKind kind,
                                       uint32_t ticksPerFrame)
    : data_(std::move(data)), frameStarts_(std::move(frameStarts)), kind_(kind), ticksPerFrame_(ticksPerFrame) {}

// Stops at the first bytes that are not a Layer II header at 48 kHz with a usable bit-rate index,
// or at a frame that runs past the end; the data is cut after the last whole frame. At 224 kbit/s
// a frame is 144 × 224000 / 48000 = 672 bytes, plus one when the padding bit is set. Each frame
// lasts 2160 ticks, 1152 samples.
CFramedAudioSource* CFramedAudioSource::FromMp2File(const std::string& path) {
    std::vector<uint8_t> data = ReadAll(path);
    static const int kKbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    std::vector<size_t> starts;
    size_t at = 0;
    while (at + 4 <= data.size()) {
        const uint8_t* h = data.data() + at;
        const int index = h[2] >> 4;
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFC || index == 0 || index == 15 || ((h[2] >> 2) & 3) != 1) break;
        const size_t length = size_t(144 * kKbps[index] * 1000 / 48000 + ((h[2] >> 1) & 1));
        if (at + length > data.size()) break;
        starts.push_back(at);
        at += length;
    }
    if (starts.empty()) return nullptr;
    data.resize(at);
    return new CFramedAudioSource(std::move(data), std::move(starts), AudioKind::kMpeg, 2160);
}

// Only sample-rate code 0 is accepted. Half the frame size code indexes the bit rate, and a frame
// is 4 bytes per kbit/s: 192 kbit/s gives 768 bytes. Each frame lasts 2880 ticks, 1536 samples at
// 48 kHz.
CFramedAudioSource* CFramedAudioSource::FromAc3File(const std::string& path) {
    std::vector<uint8_t> data = ReadAll(path);
    static const int kKbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
    std::vector<size_t> starts;
    size_t at = 0;
    while (at + 6 <= data.size()) {
        const uint8_t* h = data.data() + at;
        const int code = h[4] & 0x3F;
        if (h[0] != 0x0B || h[1] != 0x77 || (h[4] >> 6) != 0 || code / 2 >= 19) break;
        const size_t length = size_t(kKbps[code / 2]) * 4;
        if (at + length > data.size()) break;
        starts.push_back(at);
        at += length;
    }
    if (starts.empty()) return nullptr;
    data.resize(at);
    return new CFramedAudioSource(std::move(data), std::move(starts), AudioKind::kAc3, 2880);
}

// Gives the time of the first frame that starts at or after pos_. With 672-byte MP2 frames, a pos_
// of 700 gives frame 2, which is 4320 ticks.
uint32_t CFramedAudioSource::Time() const {
    if (pos_ >= data_.size()) return kEndOfStream;
    const auto it = std::lower_bound(frameStarts_.begin(), frameStarts_.end(), pos_);
    return uint32_t(it - frameStarts_.begin()) * ticksPerFrame_;
}

// frameCount_ counts the frame starts in [pos_, pos_ + n). firstAccessUnit_ is the offset of the
// first of them within this payload, or 0 when none starts there. Each entry of shortReads caps
// one call.
int CFramedAudioSource::ReadPayload(uint8_t* dest, int maxBytes) {
    int n = int(std::min<size_t>(size_t(std::max(maxBytes, 0)), data_.size() - pos_));
    if (!shortReads.empty()) {
        n = std::min(n, shortReads.front());
        shortReads.erase(shortReads.begin());
    }
    std::memcpy(dest, data_.data() + pos_, size_t(n));
    const auto first = std::lower_bound(frameStarts_.begin(), frameStarts_.end(), pos_);
    const auto last = std::lower_bound(frameStarts_.begin(), frameStarts_.end(), pos_ + size_t(n));
    frameCount_ = int(last - first);
    firstAccessUnit_ = frameCount_ > 0 ? int(*first - pos_) : 0;
    pos_ += size_t(n);
    return n;
}

// Byte 1 carries the frame count of the last read, and bytes 2 and 3 carry the first frame's
// offset plus 4. The other bytes are fixed.
void CLpcmSource::WriteSubstreamHeader(uint8_t* dest) const {
    dest[0] = 0xA0;
    dest[1] = uint8_t(frameCount_);
    PutBE16(dest, 2, uint32_t(firstAccessUnit_ + 4));
    dest[4] = 0x00;
    dest[5] = 0x01;
    dest[6] = 0x80;
}

// Returns 0 when fewer bytes than a header are available: 4 for MPEG audio, 8 for AC-3.
int CFramedAudioSource::FrameBytes(const uint8_t* frame, int available) const {
    if (kind_ == AudioKind::kMpeg) return available >= 4 ? CMpaFramer::FrameLength(frame) : 0;
    return available >= 8 ? ParseAc3Header(frame).frameBytes : 0;
}

// MPEG audio gets no substream header. AC-3 gets 0x80, the frame count of the last read, and the
// first frame's offset plus 1.
void CFramedAudioSource::WriteSubstreamHeader(uint8_t* dest) const {
    if (kind_ == AudioKind::kMpeg) return;
    dest[0] = 0x80;
    dest[1] = uint8_t(frameCount_);
    PutBE16(dest, 2, uint32_t(firstAccessUnit_ + 1));
}

}  // namespace lumivale::test
