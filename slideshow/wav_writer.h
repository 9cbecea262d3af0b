#pragma once
// Writes PCM sound to a WAV file (the narration recorder's file writer):
// "RIFF", size, "WAVE", "fmt " with the format block, "data", size, samples.
// The sizes are only known at the end, so the header is written by Close;
// until then the samples go to "<path>.part", which Close renames into place.
// A failed write (a full disk) never leaves a file at `path` claimed whole,
// and an earlier file there survives a failed recording.

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumivale {

class CWavWriter {
public:
    // WAVEFORMATEX as stored: the PCM fields and cbSize (0).
    static constexpr int kFormatBlockSize = 18;
    // Bytes before the samples: 28 + the format block.
    static constexpr int kHeaderSize = 28 + kFormatBlockSize;

    CWavWriter() = default;
    ~CWavWriter();
    CWavWriter(const CWavWriter&) = delete;
    CWavWriter& operator=(const CWavWriter&) = delete;

    // Starts a file of PCM with the given format (8 or 16 bits, 1 or 2
    // channels, 1000..192000 Hz). Non-zero on success, else ErrorText().
    int Open(const std::string& path, int sampleRate = 48000, int channels = 2, int bits = 16);
    // Appends samples. Non-zero on success; after a failure every later
    // Write fails too and Close discards the recording.
    int Write(const uint8_t* samples, int bytes);
    // Writes the header with the real sizes and puts the file in place.
    // Non-zero only when the whole file was written.
    int Close();
    // Drops the recording (the partial file is removed).
    void Abandon();

    bool IsOpen() const { return file_ != nullptr; }
    int64_t DataBytes() const { return dataBytes_; }
    const std::string& ErrorText() const { return error_; }

private:
    int Fail(const std::string& what);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string partPath_;
    int rate_ = 0, channels_ = 0, bits_ = 0;
    int64_t dataBytes_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace lumivale
