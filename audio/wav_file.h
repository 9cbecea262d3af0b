#pragma once
// Reading PCM WAV files (8- or 16-bit, mono or stereo, any rate), and a PCM
// supply that turns one into the working format (48 kHz 16-bit stereo).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/pcm_supply.h"
#include "platform/resampler.h"

namespace lumivale {

class CWavFile {
public:
    CWavFile() = default;
    ~CWavFile();
    CWavFile(const CWavFile&) = delete;
    CWavFile& operator=(const CWavFile&) = delete;

    // Opens and checks the file. Returns non-zero on success; otherwise
    // `error` says what is wrong with it.
    int Open(const std::string& path, std::string& error);
    // Reads up to `bytes` of sample data; 0 at the end.
    int Read(uint8_t* dest, int bytes);

    int SampleRate() const { return rate_; }
    int Channels() const { return channels_; }
    int Bits() const { return bits_; }
    int64_t DataBytes() const { return dataBytes_; }

private:
    std::FILE* file_ = nullptr;
    int rate_ = 0, channels_ = 0, bits_ = 0;
    int64_t dataBytes_ = 0;
    int64_t left_ = 0;
};

// 48 kHz 16-bit stereo PCM from a WAV file, through the resampler. Whole
// requests until the end; the last read may be short (the encoder pads it).
class CWavPcmSupply : public CPcmSupply {
public:
    // Opens the file and its conversion. Non-zero on success, else `error`.
    int Open(const std::string& path, std::string& error);
    int ReadPcm(uint8_t* dest, int bytes) override;
    // Output bytes expected in all (for progress), from the file's length.
    int64_t ExpectedBytes() const;
    int64_t DeliveredBytes() const { return delivered_; }
    // Converted bytes held for the next requests.
    size_t BufferedBytes() const { return ready_.size() - readyPos_; }

private:
    CWavFile wav_;
    CResampler resampler_;
    std::vector<uint8_t> ready_;
    size_t readyPos_ = 0;
    bool inputDone_ = false;
    int64_t delivered_ = 0;
};

}  // namespace lumivale
