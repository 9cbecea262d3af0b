#pragma once
// The progress of work running on a worker thread, as the windows read it:
// the worker reports through the CProgress interface, the window polls the
// latest figures on its own thread, and Cancel is one flag both can see.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "core/progress.h"

namespace lumivale::gui {

class CGuiProgress : public CProgress {
public:
    struct Snapshot {
        std::string caption;
        std::string detail;
        double done = 0.0;
        double total = 0.0;
    };

    void SetCaption(const std::string& text) override;
    void Update(double done, double total, const std::string& detail = {}) override;
    bool IsCancelled() const override { return cancelled_.load(); }

    void Cancel() { cancelled_ = true; }
    Snapshot Latest() const;

private:
    mutable std::mutex mutex_;
    Snapshot state_;
    std::atomic<bool> cancelled_{false};
};

// "HH:MM:SS" of a number of seconds.
std::string ClockText(double seconds);

}  // namespace lumivale::gui
