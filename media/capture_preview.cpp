#include "media/capture_preview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/ffmpeg_decoder.h"

namespace lumivale {

namespace {

constexpr double kUnitsPerSecond = 10000000.0;
// How often a file's tape position is looked at while it stands still.
constexpr auto kTapeLook = std::chrono::milliseconds(40);
// A jump of the tape further than this ahead is sought, not decoded through.
constexpr double kLongestDecodeAhead = 2.0;

}  // namespace

struct CCapturePreview::Shared {
    CaptureDevice device;
    int width = 0;
    int height = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<double> tapeSeconds{0.0};
    std::mutex mutex;
    PreviewPicture latest;
    bool fresh = false;
    std::string problem;

    void Keep(const uint8_t* bgra) {
        std::lock_guard<std::mutex> lock(mutex);
        latest.width = width;
        latest.height = height;
        latest.bgra.assign(bgra, bgra + size_t(width) * size_t(height) * 4);
        fresh = true;
    }
    void Fail(const std::string& why) {
        std::lock_guard<std::mutex> lock(mutex);
        problem = why.empty() ? "no pictures" : why;
    }
    void Show();
    void ShowLive(CFfmpegDecoder& input);
    void ShowTape(CFfmpegDecoder& input);
};

CCapturePreview::~CCapturePreview() { Stop(); }

void CCapturePreview::Start(const CaptureDevice& device, int width, int height) {
    Stop();
    shared_ = std::make_shared<Shared>();
    shared_->device = device;
    shared_->width = width;
    shared_->height = height;
    thread_ = std::thread([shared = shared_] {
        shared->Show();
        shared->ended = true;
    });
}

void CCapturePreview::Stop() {
    if (!thread_.joinable()) return;
    shared_->stop = true;
    // By the clock, not by counting naps: on a busy machine each nap is longer.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (!shared_->ended && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (shared_->ended) thread_.join();
    else thread_.detach();  // it holds its own share of the state
}

void CCapturePreview::SetTapeSeconds(double seconds) {
    if (shared_) shared_->tapeSeconds = seconds;
}

bool CCapturePreview::TakePicture(PreviewPicture& picture) {
    if (!shared_) return false;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->fresh) return false;
    picture = shared_->latest;
    shared_->fresh = false;
    return true;
}

std::string CCapturePreview::Problem() const {
    if (!shared_) return {};
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->problem;
}

void CCapturePreview::Shared::Show() {
    CFfmpegDecoder input;
    std::string error;
    if (!OpenCaptureInput(input, device, error)) return Fail(error);
    if (!input.Info().hasVideo) return Fail("no pictures");
    input.EnableStreams(true, false);
    input.SetVideoOutput(kFormRGB32, width, height);
    if (device.kind == ECaptureKind::kFile) ShowTape(input);
    else ShowLive(input);
}

void CCapturePreview::Shared::ShowLive(CFfmpegDecoder& input) {
    // Every picture is read, so that the device never waits, and a few a
    // second are kept.
    using Clock = std::chrono::steady_clock;
    const auto every = std::chrono::milliseconds(1000 / kPicturesPerSecond);
    Clock::time_point next = Clock::now();
    DecodedItem item;
    while (!stop) {
        const int kind = input.Next(item, true, false);
        if (kind == kDecodedEnd || kind == kDecodedError) return Fail("the device stopped sending pictures");
        if (kind != kDecodedVideo || Clock::now() < next) continue;
        Keep(item.data);
        next = Clock::now() + every;
    }
}

void CCapturePreview::Shared::ShowTape(CFfmpegDecoder& input) {
    // The picture at the tape position: decoded on from the last one while
    // the tape plays, sought when it winds or jumps.
    const double frame = input.Info().frameRate > 0 ? 1.0 / input.Info().frameRate : 1.0 / 30;
    const auto pause = std::chrono::milliseconds(1000 / kPicturesPerSecond);
    double shown = -1.0;      // tape time of the picture shown
    double decodedTo = -1.0;  // time of the picture last decoded
    bool atEnd = false;       // the file ended before the tape position
    DecodedItem item;
    while (!stop) {
        const double want = tapeSeconds.load();
        if ((shown >= 0 && std::fabs(want - shown) < frame / 2) || (atEnd && want >= decodedTo)) {
            std::this_thread::sleep_for(kTapeLook);
            continue;
        }
        if (decodedTo < 0 || want < decodedTo || want > decodedTo + kLongestDecodeAhead) {
            input.Seek(int64_t(want * kUnitsPerSecond));
            atEnd = false;
        }
        int kind = kDecodedVideo;
        while (!stop && (kind = input.Next(item, true, false)) == kDecodedVideo) {
            decodedTo = double(item.start) / kUnitsPerSecond;
            if (decodedTo + frame / 2 >= want) break;
        }
        if (stop) break;
        if (kind != kDecodedVideo) {
            // A file without a picture at its start shows nothing at all.
            if (shown < 0 && want <= 0) return Fail("no pictures");
            atEnd = true;
            decodedTo = std::min(decodedTo < 0 ? want : decodedTo, want);
            continue;
        }
        Keep(item.data);
        shown = want;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace lumivale
