// Slide-show rendering and coding: 20 photos of 1920x1080 (FFmpeg's
// testsrc2 and mandelbrot stills as JPEG), 5 s each with 2 s Blend
// transitions and ZoomIn, to 720x480 MPEG-2 at 29.97 and 5 Mbit/s.
//
// Ours: CPhotoSlideSource (decoding, fitting, pan/zoom, blends) feeding
// CSlidePictures coded by CEncodedVideo, written to an .m2v. Reference: the ffmpeg program
// doing the same show as a filter graph (each still decoded and fitted once,
// looped, zoompan, xfade=fade chained, a fade to black at the end) coded with
// mpeg2video (I/P, closed GOPs of 15). `threads` is ffmpeg's -threads /
// -filter_complex_threads (default 1) and the most coding threads ours may
// use; ours composes the pictures (and searches their motion) on a thread
// beside the encoder, which also codes slices while it waits for room, and
// takes as many coding threads as a build does on this machine (one on two
// cores). With `threads` 2 both tools are free to use both cores. The
// machine's other load makes single figures noisy: run it several times.
//
//   bench_slideshow [photos (20)] [threads (1)]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/dvd_params.h"
#include "mpeg2enc/encoded_video.h"
#include "platform/cpu_features.h"
#include "slideshow/photo_slide_source.h"
#include "slideshow/slide_pictures.h"

using namespace lumivale;

namespace {

constexpr double kRate = 30000.0 / 1001.0;
constexpr int kBitRate = 5000000;
constexpr int kShowMs = 5000, kTransitionMs = 2000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Sh(const std::string& command) { return std::system(command.c_str()) == 0; }

long long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Pictures in a coded stream, as ffprobe counts them.
int CountFrames(const std::string& path) {
    std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                      "-of csv=p=0 '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    int n = -1;
    if (std::fscanf(p, "%d", &n) != 1) n = -1;
    pclose(p);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int photos = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    char dir[] = "/tmp/lumivale-slidebench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string d = dir;
    std::vector<std::string> paths;
    for (int i = 0; i < photos; ++i) {
        const std::string path = d + "/photo" + std::to_string(i) + ".jpg";
        const std::string source = i % 2 ? "mandelbrot=size=1920x1080:start_scale=" + std::to_string(3.0 - 0.1 * i)
                                         : "testsrc2=size=1920x1080";
        if (!Sh("ffmpeg -v error -nostdin -y -f lavfi -i '" + source + "' -frames:v 1 -q:v 3 '" + path + "'"))
            return 1;
        paths.push_back(path);
    }

    // Ours.
    auto start = std::chrono::steady_clock::now();
    CDVDParams params;
    SetTvFormat(params, 0, 0, 0);
    params.videoBitRate = kBitRate;
    params.intraMatrix = "Default";
    params.interMatrix = "Default";
    CPhotoSlideSource show;
    show.Setup(params.width, params.height, params.frameRate);
    for (const std::string& p : paths) show.AddPhoto(p, kShowMs, kTransitionMs, kBlend, kZoomIn);
    show.BuildAudioTimeline();
    CSlidePictures pictures(show);
    CEncodedVideo video(pictures);
    video.Encoder().SetThreads(std::max(1, std::min(threads, CSlidePictures::CodingThreads(DetectCpuFeatures().cpuCount))));
    const std::string ours = d + "/ours.m2v";
    FILE* out = std::fopen(ours.c_str(), "wb");
    if (!out || !video.Open(params) || !video.Start()) return 1;
    std::vector<uint8_t> buf(2048);
    for (int n; (n = video.ReadCoded(buf.data(), int(buf.size()))) > 0;) std::fwrite(buf.data(), 1, size_t(n), out);
    std::fclose(out);
    const double oursSeconds = Seconds(start);
    const int oursFrames = pictures.PictureCount();

    // The pictures alone (decoding, fitting, pan/zoom, blends), to show how
    // the time divides between composing and coding.
    start = std::chrono::steady_clock::now();
    {
        CPhotoSlideSource again;
        again.Setup(params.width, params.height, params.frameRate);
        for (const std::string& p : paths) again.AddPhoto(p, kShowMs, kTransitionMs, kBlend, kZoomIn);
        CYUV420Image picture;
        picture.Allocate(params.width, params.height);
        for (int i = 0; i < oursFrames; ++i) again.NextFrame(picture);
    }
    const double composeSeconds = Seconds(start);

    // FFmpeg: slide i shows from i * 7 s like ours; its clip starts 2 s
    // earlier, fading in over the end of the previous one (xfade), and its
    // zoom starts when its show does.
    const double clip = (kShowMs + kTransitionMs) / 1000.0, fade = kTransitionMs / 1000.0;
    const int showFrames = int(kShowMs / 1000.0 * kRate);
    const int fadeFrames = int(fade * kRate);
    const int clipFrames = int((clip + fade) * kRate) + 2;
    std::string inputs, graph;
    for (int i = 0; i < photos; ++i) {
        inputs += " -i '" + paths[size_t(i)] + "'";
        const int delay = i == 0 ? 0 : fadeFrames;
        char f[600];
        std::snprintf(f, sizeof f,
                      "[%d:v]scale=720:480:force_original_aspect_ratio=decrease:flags=bicubic,"
                      "pad=720:480:(ow-iw)/2:(oh-ih)/2,setsar=1,loop=loop=%d:size=1,"
                      "zoompan=z='1+0.25*min(max(on-%d\\,0)\\,%d)/%d':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':d=1:"
                      "s=720x480:fps=30000/1001,format=yuv420p[v%d];",
                      i, clipFrames, delay, showFrames, showFrames, i);
        graph += f;
    }
    std::string last = "v0";
    for (int i = 1; i < photos; ++i) {
        char f[160];
        std::snprintf(f, sizeof f, "[%s][v%d]xfade=transition=fade:duration=%g:offset=%g[x%d];", last.c_str(), i,
                      fade, i * clip - fade, i);
        graph += f;
        last = "x" + std::to_string(i);
    }
    const double total = photos * clip;
    char tail[200];
    std::snprintf(tail, sizeof tail, "[%s]trim=duration=%g,fade=t=out:st=%g:d=%g,tpad=stop=5[out]", last.c_str(),
                  total, total - fade, fade);
    graph += tail;
    const std::string ref = d + "/ffmpeg.m2v";
    const std::string command = "ffmpeg -v error -nostdin -y -filter_complex_threads " + std::to_string(threads) +
                                inputs + " -filter_complex \"" + graph + "\" -map '[out]' -c:v mpeg2video -b:v " +
                                std::to_string(kBitRate) + " -bf 0 -g 15 -flags +cgop -sc_threshold 1000000000 " +
                                "-threads " + std::to_string(threads) + " -r 30000/1001 -f mpeg2video '" + ref + "'";
    start = std::chrono::steady_clock::now();
    if (!Sh(command)) {
        std::fprintf(stderr, "ffmpeg failed:\n%s\n", command.c_str());
        return 1;
    }
    const double refSeconds = Seconds(start);
    const int refFrames = CountFrames(ref);

    std::printf("show: %d photos of 1920x1080, %d ms + %d ms Blend, ZoomIn, 720x480 at 29.97, %d bit/s, %d thread(s)\n",
                photos, kShowMs, kTransitionMs, kBitRate, threads);
    std::printf("%-8s %8s %9s %8s %11s\n", "", "pictures", "seconds", "fps", "bytes");
    std::printf("%-8s %8d %9.2f %8.1f %11lld\n", "ours", CountFrames(ours), oursSeconds, oursFrames / oursSeconds,
                FileSize(ours));
    std::printf("%-8s %8d %9.2f %8.1f %11s\n", "(compose", oursFrames, composeSeconds, oursFrames / composeSeconds,
                "only)");
    std::printf("%-8s %8d %9.2f %8.1f %11lld\n", "ffmpeg", refFrames, refSeconds, refFrames / refSeconds,
                FileSize(ref));
    const double ratio = (oursSeconds / oursFrames) / (refSeconds / refFrames);
    std::printf("time per picture, ours / ffmpeg: %.3f (goal <= 0.5)\n", ratio);
    Sh("rm -rf '" + d + "'");
    return 0;
}
