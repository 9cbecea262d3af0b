/*
 * Records PCM samples as a WAV file written first to path + ".part" and renamed onto the path only
 * when Close succeeds. Open checks the format and reserves the header with zeros; Write appends
 * samples and counts their bytes; Close pads, fills in the header, syncs and renames. The first
 * failure sets failed_ and keeps its message, after which Write does nothing and Close removes the
 * part file. Abandon, which Open and the destructor also run, closes and deletes an unfinished
 * file.
 */
#include "slideshow/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/byte_io.h"

namespace lumivale {

namespace {

// RIFF sizes are 32-bit: the samples must leave room for the header.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFLL - CWavWriter::kHeaderSize;

}  // namespace

CWavWriter::~CWavWriter() { Abandon(); }

int CWavWriter::Fail(const std::string& what) {
    failed_ = true;
    // Only the first message is kept, so errors during cleanup do not hide the cause.
    if (error_.empty()) error_ = what;
    return 0;
}

int CWavWriter::Open(const std::string& path, int sampleRate, int channels, int bits) {
    // Reopening drops any unfinished recording first.
    Abandon();
    error_.clear();
    failed_ = false;
    dataBytes_ = 0;
    if (path.empty()) return Fail("no file name for the recording");
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || sampleRate < 1000 || sampleRate > 192000)
        return Fail("unsupported sound format");
    path_ = path;
    partPath_ = path + ".part";
    rate_ = sampleRate;
    channels_ = channels;
    bits_ = bits;
    file_ = std::fopen(partPath_.c_str(), "wb");
    if (!file_) return Fail(partPath_ + ": " + std::strerror(errno));
    // Room for the header, which Close fills in.
    uint8_t zeros[kHeaderSize] = {};
    if (std::fwrite(zeros, 1, sizeof zeros, file_) != sizeof zeros) {
        Fail(partPath_ + ": " + std::strerror(errno));
        Abandon();
        return 0;
    }
    return 1;
}

int CWavWriter::Write(const uint8_t* samples, int bytes) {
    if (!file_) return Fail("the recording is not open");
    if (failed_) return 0;
    if (bytes <= 0) return 1;
    if (!samples) return Fail("no samples");
    // Checked before writing so that the 32-bit sizes in the header cannot wrap.
    if (dataBytes_ + bytes > kMaxDataBytes) return Fail(path_ + ": the recording is longer than a WAV file can hold");
    if (std::fwrite(samples, 1, size_t(bytes), file_) != size_t(bytes))
        return Fail(partPath_ + ": " + std::strerror(errno));
    dataBytes_ += bytes;
    return 1;
}

int CWavWriter::Close() {
    if (!file_) return Fail("the recording is not open");
    if (failed_) {
        Abandon();
        return 0;
    }
    // An odd-sized data chunk is followed by a pad byte (RIFF chunks are
    // word-aligned); the data size itself stays exact.
    const bool pad = (dataBytes_ & 1) != 0;
    // A failed pad is recorded, but the file is still closed so that it can be removed below.
    if (pad && std::fputc(0, file_) == EOF) Fail(partPath_ + ": " + std::strerror(errno));

    uint8_t h[kHeaderSize] = {};
    // Two channels of 16 bits give 4 bytes per frame, so 48000 Hz gives a byte rate of 192000.
    const int blockAlign = channels_ * bits_ / 8;
    std::memcpy(h + 0, "RIFF", 4);
    // Counts everything after the first 8 bytes, pad included.
    PutLE32(h, 4, uint32_t(kHeaderSize + dataBytes_ + (pad ? 1 : 0) - 8));
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    PutLE32(h, 16, kFormatBlockSize);
    PutLE16(h, 20, 1);  // WAVE_FORMAT_PCM
    PutLE16(h, 22, uint16_t(channels_));
    PutLE32(h, 24, uint32_t(rate_));
    PutLE32(h, 28, uint32_t(rate_ * blockAlign));
    PutLE16(h, 32, uint16_t(blockAlign));
    PutLE16(h, 34, uint16_t(bits_));
    PutLE16(h, 36, 0);  // cbSize
    std::memcpy(h + 38, "data", 4);
    PutLE32(h, 42, uint32_t(dataBytes_));
    // The data is synced before the rename makes the file visible under its name.
    if (!failed_) {
        if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
            std::fflush(file_) != 0 || fsync(fileno(file_)) != 0)
            Fail(partPath_ + ": " + std::strerror(errno));
    }
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0 && !failed_) Fail(partPath_ + ": " + std::strerror(errno));
    if (!failed_ && std::rename(partPath_.c_str(), path_.c_str()) != 0) Fail(path_ + ": " + std::strerror(errno));
    if (failed_) {
        std::remove(partPath_.c_str());
        return 0;
    }
    return 1;
}

void CWavWriter::Abandon() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(partPath_.c_str());
}

}  // namespace lumivale
