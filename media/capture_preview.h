#pragma once
// The picture a capture device shows while its window is open, small and a
// few times a second, read on a thread of its own. A live device (a DV
// camcorder, a V4L2 device) shows what it sends now; a recorded file
// standing in for a camcorder shows the picture at its tape position, which
// the window passes on as the tape moves.
// Lifecycle: Start -> SetTapeSeconds / TakePicture while it runs -> Stop
// (also done by the destructor). The device is free again after Stop, for a
// capture to open it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/capture_device.h"

namespace lumivale {

class CFfmpegDecoder;

struct PreviewPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;  // 4 bytes a pixel (blue first), rows of width * 4
};

class CCapturePreview {
public:
    // Pictures shown per second at most.
    static constexpr int kPicturesPerSecond = 5;

    CCapturePreview() = default;
    ~CCapturePreview();
    CCapturePreview(const CCapturePreview&) = delete;
    CCapturePreview& operator=(const CCapturePreview&) = delete;

    // Starts showing `device` at width x height.
    void Start(const CaptureDevice& device, int width, int height);
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }

    // Where the tape of a file standing in for a camcorder is now.
    void SetTapeSeconds(double seconds) { tapeSeconds_ = seconds; }
    // The newest picture when it has not been taken yet.
    bool TakePicture(PreviewPicture& picture);
    // Why the device shows nothing (empty while it shows or tries to).
    std::string Problem() const;

private:
    void ShowLive(CFfmpegDecoder& input);
    void ShowTape(CFfmpegDecoder& input);
    void Keep(const uint8_t* bgra);
    void Fail(const std::string& problem);

    CaptureDevice device_;
    int width_ = 0;
    int height_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<double> tapeSeconds_{0.0};
    mutable std::mutex mutex_;
    PreviewPicture latest_;
    bool fresh_ = false;
    std::string problem_;
};

}  // namespace lumivale
