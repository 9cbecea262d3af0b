#pragma once
// Converts PCM of any rate (8- or 16-bit, mono or stereo, little-endian,
// interleaved) to the system's working format: 48 kHz, 16-bit, stereo.
// An adapter over libswresample; callers never see its headers.

#include <cstdint>
#include <memory>
#include <vector>

namespace lumivale {

class CResampler {
public:
    static constexpr int kOutputRate = 48000;
    static constexpr int kOutputFrameBytes = 4;
    // Source rates taken: below 1 kHz no sound worth keeping is left (and the
    // filter has too few samples to work from).
    static constexpr int kMinSourceRate = 1000;
    static constexpr int kMaxSourceRate = 768000;

    CResampler();
    ~CResampler();
    CResampler(const CResampler&) = delete;
    CResampler& operator=(const CResampler&) = delete;

    // Opens a conversion from sourceRate Hz with `channels` (1 or 2) of `bits`
    // (8 unsigned or 16 signed). Non-zero on success; 0 for a format outside
    // that range or when the converter cannot be set up.
    int Open(int sourceRate, int channels = 2, int bits = 16);
    // Converts sourceBytes (whole sample frames; a trailing partial frame is
    // kept for the next call) and appends the 48 kHz output to `out`.
    // Returns the bytes appended, or 0 when nothing came out or it failed.
    // Mono is copied to both output channels.
    int Convert(const uint8_t* source, int sourceBytes, std::vector<uint8_t>& out);
    // Drains the samples the filter still holds (call once at the end).
    int Flush(std::vector<uint8_t>& out);
    void Close();
    bool IsOpen() const;

private:
    int Drain(const uint8_t* in, int inFrames, std::vector<uint8_t>& out);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumivale
