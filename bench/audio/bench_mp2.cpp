// bench_mp2 [input.wav]: times our Layer II encoder and
// `twolame -b 384 -p -P 2` on the same WAV (by default 60 s of generated
// stereo: a sine sweep on the left, pink-ish noise on the right) and prints
// our time divided by twolame's. Each is run three times; the best run counts.

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/encode_audio_file.h"
#include "core/byte_io.h"

using namespace lumivale;

namespace {

// Writes a 44-byte PCM WAV header, then 16-bit stereo at 48 kHz, 4 bytes per frame: 60 s makes
// 11,520,000 data bytes.
void WriteTestWav(const std::string& path, int seconds) {
    const int rate = 48000;
    const int frames = rate * seconds;
    std::vector<uint8_t> wav(44 + static_cast<size_t>(frames) * 4);
    uint8_t* h = wav.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own first 8 bytes.
    PutLE32(h, 4, static_cast<uint32_t>(wav.size() - 8));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE32(h, 16, 16);
    PutLE16(h, 20, 1);
    PutLE16(h, 22, 2);
    PutLE32(h, 24, rate);
    // Byte rate is the rate times the 4-byte block: 192000.
    PutLE32(h, 28, rate * 4);
    PutLE16(h, 32, 4);
    PutLE16(h, 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutLE32(h, 40, static_cast<uint32_t>(frames * 4));
    // A fixed seed gives every run the same noise, so timings compare the same input.
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, phase = 0;
    for (int i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        // At t = 5 s this is 20 × 1000^0.5 ≈ 632 Hz; the phase is accumulated rather than computed
        // from f·t so the wave stays continuous while f changes.
        double f = 20.0 * std::pow(1000.0, std::fmod(t, 10.0) / 10.0);  // 20 Hz .. 20 kHz every 10 s
        phase += 2 * M_PI * f / rate;
        double w = noise(rng);
        // Three one-pole filters over the same white sample, summed and scaled by 0.05, then
        // clamped to ±1 before conversion.
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        double pink = (b0 + b1 + b2 + w * 0.1848) * 0.05;
        int l = static_cast<int>(std::lround(0.5 * std::sin(phase) * 32767));
        int r = static_cast<int>(std::lround(std::clamp(pink, -1.0, 1.0) * 32767));
        // Negative samples cast to uint16_t are stored as their two's-complement bytes, which is
        // what 16-bit PCM expects.
        PutLE16(h, 44 + 4 * static_cast<size_t>(i), static_cast<uint16_t>(l));
        PutLE16(h, 46 + 4 * static_cast<size_t>(i), static_cast<uint16_t>(r));
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Any open or short-write failure ends the whole program.
    if (!f || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

template <typename F>
double BestOf3(F&& run) {
    // Returns the fastest of three runs in seconds, or -1 as soon as one run fails.
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (!run()) return -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string input = argc > 1 ? argv[1] : dir + "/lumivale_bench_mp2_in.wav";
    // The generated file is only written when no path is given, and it stays in the temporary
    // folder.
    if (argc <= 1) WriteTestWav(input, 60);
    std::string ours = dir + "/lumivale_bench_mp2_ours.mp2";
    std::string theirs = dir + "/lumivale_bench_mp2_twolame.mp2";

    double tOurs = BestOf3([&] {
        std::string error;
        if (EncodeWavToMp2(input, ours, nullptr, error)) return true;
        std::fprintf(stderr, "our encoder failed: %s\n", error.c_str());
        return false;
    });
    std::string cmd = "twolame --quiet -b 384 -p -P 2 '" + input + "' '" + theirs + "' 2>/dev/null";
    double tRef = BestOf3([&] { return std::system(cmd.c_str()) == 0; });
    // For context only: FFmpeg's own Layer II encoder at the same rate.
    std::string ff = "ffmpeg -v error -y -i '" + input + "' -c:a mp2 -b:a 384k '" + dir + "/lumivale_bench_mp2_ffmpeg.mp2'";
    // An ffmpeg failure only hides its line; twolame or our encoder failing aborts below.
    double tFf = BestOf3([&] { return std::system(ff.c_str()) == 0; });
    if (tOurs < 0 || tRef < 0) {
        std::fprintf(stderr, "a run failed (is twolame installed?)\n");
        return 1;
    }
    std::printf("input: %s\n", input.c_str());
    std::printf("lumivale Layer II (384 kbit/s, model 2, CRC): %.3f s\n", tOurs);
    std::printf("twolame -b 384 -p -P 2:                       %.3f s\n", tRef);
    if (tFf > 0) std::printf("ffmpeg -c:a mp2 -b:a 384k (context):         %.3f s\n", tFf);
    // Below 1.0 our encoder is faster than twolame.
    std::printf("ratio ours / twolame: %.2f (goal <= 1.0)\n", tOurs / tRef);
    return 0;
}
