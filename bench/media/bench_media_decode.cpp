// Decoding a 1920x1080 H.264 + AAC file to 720x480 pictures at 29.97 and
// 48 kHz stereo PCM: CMediaDecoder (FFmpeg decoding, area reduction, our
// fitting and frame-rate clocks, the two queues and the decoding thread)
// against the ffmpeg program doing the same conversion to a null output.
//
//   bench_media_decode [seconds]   (default 20)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/media_decoder.h"

using namespace lumivale;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    int length = argc > 1 ? std::atoi(argv[1]) : 20;
    char dir[] = "/tmp/lumivale-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string input = std::string(dir) + "/hd.mp4";
    std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -f lavfi -i "
                       "sine=sample_rate=44100 -t " + std::to_string(length) +
                       " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac '" + input + "'";
    if (std::system(make.c_str()) != 0) return 1;

    auto start = std::chrono::steady_clock::now();
    CMediaDecoder source;
    source.SetTarget(720, 480, 30000.0 / 1001.0);
    if (!source.Open(input, true) || !source.Run()) return 1;
    CYUV420Image picture;
    std::vector<uint8_t> pcm(19200);
    int pictures = 0;
    long long bytes = 0;
    // Read the way a build does: a picture, then the sound that goes with it.
    while (source.ReadPicture(picture)) {
        ++pictures;
        bytes += source.ReadPcm(pcm.data(), 6400);
    }
    for (int n; (n = source.ReadPcm(pcm.data(), 19200)) > 0;) bytes += n;
    source.Stop();
    double ours = Seconds(start);

    start = std::chrono::steady_clock::now();
    std::string reference = "ffmpeg -v error -i '" + input +
                            "' -vf scale=720:480:flags=area,fps=30000/1001 -pix_fmt yuv420p -ar 48000 -ac 2 "
                            "-f null -";
    if (std::system(reference.c_str()) != 0) return 1;
    double theirs = Seconds(start);

    std::printf("input: %d s of 1920x1080 H.264 + AAC 44.1 kHz\n", length);
    std::printf("CMediaDecoder: %d pictures, %.2f s of PCM in %.2f s (%.0f pictures/s)\n", pictures,
                bytes / 192000.0, ours, pictures / ours);
    std::printf("ffmpeg:        %.2f s\n", theirs);
    std::printf("ratio (ours / ffmpeg): %.2f\n", ours / theirs);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return 0;
}
