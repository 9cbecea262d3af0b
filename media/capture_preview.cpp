#include "media/capture_preview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/ffmpeg_decoder.h"

namespace lumivale {

namespace {

constexpr double kUnitsPerSecond = 10000000.0;
// How often a file's tape position is looked at while it stands still.
constexpr auto kTapeLook = std::chrono::milliseconds(40);
// A jump of the tape further than this ahead is sought, not decoded through.
constexpr double kLongestDecodeAhead = 2.0;

}  // namespace

CCapturePreview::~CCapturePreview() { Stop(); }

void CCapturePreview::Start(const CaptureDevice& device, int width, int height) {
    Stop();
    device_ = device;
    width_ = width;
    height_ = height;
    stop_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fresh_ = false;
        problem_.clear();
    }
    thread_ = std::thread([this] {
        CFfmpegDecoder input;
        std::string error;
        if (!OpenCaptureInput(input, device_, error)) return Fail(error);
        if (!input.Info().hasVideo) return Fail("no pictures");
        input.EnableStreams(true, false);
        input.SetVideoOutput(kFormRGB32, width_, height_);
        if (device_.kind == ECaptureKind::kFile) ShowTape(input);
        else ShowLive(input);
    });
}

void CCapturePreview::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

bool CCapturePreview::TakePicture(PreviewPicture& picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fresh_) return false;
    picture = latest_;
    fresh_ = false;
    return true;
}

std::string CCapturePreview::Problem() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return problem_;
}

void CCapturePreview::Keep(const uint8_t* bgra) {
    std::lock_guard<std::mutex> lock(mutex_);
    latest_.width = width_;
    latest_.height = height_;
    latest_.bgra.assign(bgra, bgra + size_t(width_) * size_t(height_) * 4);
    fresh_ = true;
}

void CCapturePreview::Fail(const std::string& problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    problem_ = problem.empty() ? "no pictures" : problem;
}

void CCapturePreview::ShowLive(CFfmpegDecoder& input) {
    // Every picture is read, so that the device never waits, and a few a
    // second are kept.
    using Clock = std::chrono::steady_clock;
    const auto every = std::chrono::milliseconds(1000 / kPicturesPerSecond);
    Clock::time_point next = Clock::now();
    DecodedItem item;
    while (!stop_) {
        const int kind = input.Next(item, true, false);
        if (kind == kDecodedEnd || kind == kDecodedError) return Fail("the device stopped sending pictures");
        if (kind != kDecodedVideo || Clock::now() < next) continue;
        Keep(item.data);
        next = Clock::now() + every;
    }
}

void CCapturePreview::ShowTape(CFfmpegDecoder& input) {
    // The picture at the tape position: decoded on from the last one while
    // the tape plays, sought when it winds or jumps.
    const double frame = input.Info().frameRate > 0 ? 1.0 / input.Info().frameRate : 1.0 / 30;
    const auto pause = std::chrono::milliseconds(1000 / kPicturesPerSecond);
    double shown = -1.0;      // tape time of the picture shown
    double decodedTo = -1.0;  // time of the picture last decoded
    bool ended = false;       // the file ended before the tape position
    DecodedItem item;
    while (!stop_) {
        const double want = tapeSeconds_.load();
        if ((shown >= 0 && std::fabs(want - shown) < frame / 2) || (ended && want >= decodedTo)) {
            std::this_thread::sleep_for(kTapeLook);
            continue;
        }
        if (decodedTo < 0 || want < decodedTo || want > decodedTo + kLongestDecodeAhead) {
            input.Seek(int64_t(want * kUnitsPerSecond));
            ended = false;
        }
        int kind = kDecodedVideo;
        while (!stop_ && (kind = input.Next(item, true, false)) == kDecodedVideo) {
            decodedTo = double(item.start) / kUnitsPerSecond;
            if (decodedTo + frame / 2 >= want) break;
        }
        if (stop_) break;
        if (kind != kDecodedVideo) {
            // A file without a picture at its start shows nothing at all.
            if (shown < 0 && want <= 0) return Fail("no pictures");
            ended = true;
            decodedTo = std::min(decodedTo < 0 ? want : decodedTo, want);
            continue;
        }
        Keep(item.data);
        shown = want;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace lumivale
