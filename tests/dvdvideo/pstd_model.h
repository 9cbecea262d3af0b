#pragma once
// A program-stream system target decoder, for the tests: every PES packet
// enters its decoder's buffer at the pack's mux rate from the pack's SCR, and
// every access unit (picture, audio frame, subpicture unit) leaves it at its
// decoding time. A buffer that holds more than its size overflows; an access
// unit whose last byte arrives after its decoding time underflows.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumivale::test {

// Streams by key: the stream id (0xE0 video, 0xC0 MPEG audio) or, for
// private stream 1, 0xBD00 + the substream id (0xBD80 AC-3, 0xBDA0 LPCM,
// 0xBD20 subpictures).
inline constexpr int kPstdVideo = 0xE0;
inline constexpr int kPstdMpegAudio = 0xC0;
inline constexpr int kPstdAc3 = 0xBD80;
inline constexpr int kPstdLpcm = 0xBDA0;
inline constexpr int kPstdSubpicture = 0xBD20;

struct CPstdStream {
    int capacity = 0;
    int64_t peak = 0;            // most bytes held at once
    double peakAt = 0.0;         // seconds
    int overflows = 0;           // access units during whose stay the buffer overflowed
    int underflows = 0;          // access units not complete at their decoding time
    double worstLateness = 0.0;  // seconds the latest access unit arrived after its time
    int packets = 0;
    int latePackets = 0;         // packets whose time stamp is earlier than their pack's SCR
    double firstOverflowAt = -1.0;
    int accessUnits = 0;
    double medianLead = 0.0;     // seconds between arrival and decoding, median over access units
};

struct CPstdReport {
    std::map<int, CPstdStream> streams;
    std::string error;  // why the stream could not be read
};

// Runs the model over a program stream (one VOB or several joined). Streams
// without a capacity in `capacities` are not modelled.
CPstdReport SimulatePstd(const std::vector<uint8_t>& ps, const std::map<int, int>& capacities);

// One line per stream, for test messages.
std::string Describe(const CPstdReport& report);

}  // namespace lumivale::test
