/*
 * Keeps the latest progress figures under one mutex, so the worker's SetCaption and Update and the
 * window's Latest, which copies them, never see half-written text.
 */
#include "app/gui/gui_progress.h"

#include <cstdio>

namespace lumivale::gui {

void CGuiProgress::SetCaption(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.caption = text;
}

void CGuiProgress::Update(double done, double total, const std::string& detail) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.done = done;
    state_.total = total;
    state_.detail = detail;
}

CGuiProgress::Snapshot CGuiProgress::Latest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

std::string ClockText(double seconds) {
    // Negative time shows as zero, and the rest rounds to the nearest second: 3661.6 becomes 3662,
    // which prints as "01:01:02".
    const long s = seconds < 0 ? 0 : long(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

}  // namespace lumivale::gui
