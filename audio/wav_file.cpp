/*
 * Walks a RIFF WAVE file's chunks up to its data chunk and then streams the sample bytes.
 * CWavPcmSupply opens the file and sets up the resampler for its format. It then pushes samples
 * through the resampler into a ready buffer and hands out 48 kHz stereo bytes as they are asked
 * for. Input is read only as far as each request needs, and the resampler is flushed once the file
 * runs dry.
 */
#include "audio/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/byte_io.h"
#include "core/regular_file.h"

namespace lumivale {

CWavFile::~CWavFile() {
    if (file_) std::fclose(file_);
}

int CWavFile::Open(const std::string& path, std::string& error) {
    // Any file opened earlier is closed first, so one object can be opened again.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!IsRegularFileUpTo(path, UINT64_MAX)) {
        error = "cannot open " + path + ": not a regular file";
        return 0;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return 0;
    }
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = path + " is not a WAV file";
        return 0;
    }
    // Chunks are taken in file order. A data chunk that comes before any fmt chunk is refused,
    // because its samples would have no format.
    bool haveFormat = false;
    for (;;) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, file_) != 8) {
            error = path + " has no audio data";
            return 0;
        }
        uint32_t size = GetLE32(head, 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16 || size > 1024) {
                error = path + " has a damaged format chunk";
                return 0;
            }
            // RIFF chunks are padded to an even size, so an odd size reads one pad byte more: a
            // size of 17 reads 18 bytes.
            std::vector<uint8_t> fmt(size + (size & 1));
            if (std::fread(fmt.data(), 1, fmt.size(), file_) != fmt.size()) {
                error = path + " is cut short";
                return 0;
            }
            int tag = GetLE16(fmt.data(), 0);
            channels_ = GetLE16(fmt.data(), 2);
            rate_ = static_cast<int>(GetLE32(fmt.data(), 4));
            bits_ = GetLE16(fmt.data(), 14);
            // WAVE_FORMAT_EXTENSIBLE carries the real tag in its sub-format.
            if (tag == 0xFFFE && size >= 26) tag = GetLE16(fmt.data(), 24);
            if (tag != 1 || (channels_ != 1 && channels_ != 2) || (bits_ != 8 && bits_ != 16) || rate_ <= 0 ||
                rate_ > 768000) {
                error = path + ": unsupported audio (only 8- or 16-bit PCM, mono or stereo)";
                return 0;
            }
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                error = path + " has its data before its format";
                return 0;
            }
            // A data chunk ends the walk, so any chunk after it is never looked at.
            dataBytes_ = left_ = size;
            // A writer that never patched the size leaves 0 or 0xFFFFFFFF: read to the end.
            if (size == 0 || size == 0xFFFFFFFFu) dataBytes_ = left_ = INT64_MAX;
            return 1;
        } else {
            // Unknown chunks are skipped with the same even padding.
            if (std::fseek(file_, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
                error = path + " is cut short";
                return 0;
            }
        }
    }
}

int CWavFile::Read(uint8_t* dest, int bytes) {
    if (!file_ || left_ <= 0 || bytes <= 0) return 0;
    // Reads stop at the data chunk's end, so bytes after it are never handed out as samples.
    size_t want = static_cast<size_t>(std::min<int64_t>(bytes, left_));
    size_t got = std::fread(dest, 1, want, file_);
    left_ -= static_cast<int64_t>(got);
    // A short read ends the data, so later calls return 0 even when the chunk size claimed more.
    if (got < want) left_ = 0;
    return static_cast<int>(got);
}

int CWavPcmSupply::Open(const std::string& path, std::string& error) {
    if (!wav_.Open(path, error)) return 0;
    if (!resampler_.Open(wav_.SampleRate(), wav_.Channels(), wav_.Bits())) {
        error = path + ": the audio converter cannot take this format";
        return 0;
    }
    return 1;
}

int64_t CWavPcmSupply::ExpectedBytes() const {
    // A file whose length is unknown gives no estimate, so 0 is returned.
    if (wav_.DataBytes() == INT64_MAX) return 0;
    int64_t frames = wav_.DataBytes() / (wav_.Channels() * wav_.Bits() / 8);
    // For example, 441000 bytes of 44100 Hz 16-bit stereo is 110250 frames. At 48000 Hz that is
    // 120000 output frames, or 480000 bytes.
    return frames * CResampler::kOutputRate / wav_.SampleRate() * 4;
}

int CWavPcmSupply::ReadPcm(uint8_t* dest, int bytes) {
    // Loops until the request can be filled whole or the input is done, so only the last read
    // comes back short.
    while (!inputDone_ && ready_.size() - readyPos_ < static_cast<size_t>(bytes)) {
        // Bytes already handed out are dropped from the front before more are appended, so the
        // buffer does not keep them.
        if (readyPos_ > 0) {
            ready_.erase(ready_.begin(), ready_.begin() + static_cast<long>(readyPos_));
            readyPos_ = 0;
        }
        // Read no more input than the request needs: at a low sample rate one
        // input frame becomes many output frames, and a full chunk of 8 kHz
        // (or 1 Hz) sound would swell the ready buffer by orders of magnitude.
        const int frameBytes = wav_.Channels() * wav_.Bits() / 8;
        // For example, a request of 4096 bytes with 96 held gives 4000/4+1 = 1001 missing output
        // frames. At 8000 Hz that needs 1001*8000/48000+2 = 168 input frames.
        const int64_t missingFrames = (int64_t(bytes) - int64_t(BufferedBytes())) / 4 + 1;
        const int64_t inputFrames = missingFrames * wav_.SampleRate() / CResampler::kOutputRate + 2;
        uint8_t chunk[16384];
        // The read is capped at the whole input frames that fit in the 16384-byte chunk.
        const int want = static_cast<int>(std::min<int64_t>(inputFrames * frameBytes, sizeof chunk / frameBytes * frameBytes));
        int got = wav_.Read(chunk, want);
        if (got <= 0) {
            // When the input gives nothing more, the resampler's remaining output is flushed once
            // and the loop stops.
            resampler_.Flush(ready_);
            inputDone_ = true;
        } else {
            resampler_.Convert(chunk, got, ready_);
        }
    }
    size_t n = std::min(ready_.size() - readyPos_, static_cast<size_t>(bytes));
    if (n > 0) std::memcpy(dest, ready_.data() + readyPos_, n);
    readyPos_ += n;
    delivered_ += static_cast<int64_t>(n);
    return static_cast<int>(n);
}

}  // namespace lumivale
