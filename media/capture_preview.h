#pragma once
// The picture a capture device shows while its window is open, small and a
// few times a second, read on a thread of its own. A live device (a DV
// camcorder, a V4L2 device) shows what it sends now; a recorded file
// standing in for a camcorder shows the picture at its tape position, which
// the window passes on as the tape moves.
// Lifecycle: Start -> SetTapeSeconds / TakePicture while it runs -> Stop
// (also done by the destructor). The device is free again after Stop, for a
// capture to open it (unless it has sent nothing for longer than
// kStopWaitMs: its reader then ends as soon as it sends).

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/capture_device.h"

namespace lumivale {

struct PreviewPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;  // 4 bytes a pixel (blue first), rows of width * 4
};

class CCapturePreview {
public:
    // Pictures shown per second at most.
    static constexpr int kPicturesPerSecond = 5;
    // How long Stop waits for a device that sends nothing to let its reader
    // go; after that the reader is left to end when the device sends or
    // goes away, and the window is not held up.
    static constexpr int kStopWaitMs = 1000;

    CCapturePreview() = default;
    ~CCapturePreview();
    CCapturePreview(const CCapturePreview&) = delete;
    CCapturePreview& operator=(const CCapturePreview&) = delete;

    // Starts showing `device` at width x height.
    void Start(const CaptureDevice& device, int width, int height);
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }

    // Where the tape of a file standing in for a camcorder is now.
    void SetTapeSeconds(double seconds);
    // The newest picture when it has not been taken yet.
    bool TakePicture(PreviewPicture& picture);
    // Why the device shows nothing (empty while it shows or tries to).
    std::string Problem() const;

    // What the reader thread and the window share; it lives as long as
    // either of them.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace lumivale
