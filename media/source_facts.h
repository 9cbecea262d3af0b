#pragma once
// What opening a media file learnt about it: filled once by
// CMediaDecoder::Open and fixed until the next Open. Fields of a stream the
// caller did not want (or the file lacks) keep their defaults.

#include <cstdint>
#include <string>

namespace lumivale {

struct SourceFacts {
    static constexpr double kNtscRate = 30000.0 / 1001.0;

    bool still = false;          // a photo shown as a still picture
    bool programStream = false;  // a DVD title set, read through its VOB files
    // 100 ns units, the whole file; -1 when unknown.
    int64_t duration = -1;

    int width = 0;
    int height = 0;
    double frameRate = kNtscRate;
    int interlaced = 0;
    int topFieldFirst = 1;

    bool audioAc3 = false;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    // The sound as the file holds it, before mixing down or decoding.
    int sourceChannels = 0;
    std::string audioCodec;  // FFmpeg's short name ("aac", "pcm_s16le", ...)
    // The language the file gives its sound, as a DVD names it ("de"); empty
    // when it names none we know.
    std::string audioLanguage;
};

}  // namespace lumivale
