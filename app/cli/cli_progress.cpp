/*
 * Draws the CLI's progress on stderr and turns SIGINT or SIGTERM into a cancellation flag that
 * IsCancelled reads. On a terminal, Update rewrites a single line in place with a carriage return
 * and an erase-line escape, and leaves that line open. Finish ends an open line with a newline,
 * and SetCaption and the destructor both call it, so a new caption or a later message starts on
 * its own line. When stderr is not a terminal, each update is written as a full line, at most one
 * every two seconds.
 */
#include "app/cli/cli_progress.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace lumivale::cli {

namespace {
std::atomic<bool> gInterrupted{false};

// The handler only stores to the atomic flag; stopping is left to whoever polls
// InterruptRequested.
extern "C" void OnInterrupt(int) { gInterrupted.store(true); }
}  // namespace

void InstallInterruptHandler() {
    // Zero-initialised, so sa_flags is 0: without SA_RESTART, a blocking call interrupted by the
    // signal may fail with EINTR.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

bool InterruptRequested() { return gInterrupted.load(); }

void PrintMessage(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

CCliProgress::CCliProgress() : tty_(::isatty(STDERR_FILENO) != 0) {}

CCliProgress::~CCliProgress() { Finish(); }

void CCliProgress::SetCaption(const std::string& text) {
    Finish();
    caption_ = text;
}

void CCliProgress::Update(double done, double total, const std::string& detail) {
    const auto now = std::chrono::steady_clock::now();
    const bool last = total > 0 && done >= total;
    const bool tty = tty_;
    // A terminal line is redrawn often; a log file gets a line every 2 s.
    const auto interval = std::chrono::milliseconds(tty ? 250 : 2000);
    // A default time point (count 0) means nothing has been drawn yet, so the first update is
    // always shown.
    const bool drawnBefore = lastDraw_.time_since_epoch().count() != 0;
    // The final update, where done reaches a positive total, skips the throttle, so 100% is always
    // drawn. For example, on a terminal an update 100 ms after the last one is dropped unless it
    // is the final one.
    if (!last && drawnBefore && now - lastDraw_ < interval) return;
    lastDraw_ = now;
    if (total > 0)
        std::fprintf(stderr, "%s%s%s%5.1f%%%s%s", tty ? "\r\033[K" : "", caption_.c_str(),
                     caption_.empty() ? "" : ": ", done * 100.0 / total, detail.empty() ? "" : "  ",
                     detail.c_str());
    else
        std::fprintf(stderr, "%s%s%s%.0f%s%s", tty ? "\r\033[K" : "", caption_.c_str(),
                     caption_.empty() ? "" : ": ", done, detail.empty() ? "" : "  ", detail.c_str());
    if (!tty) std::fputc('\n', stderr);
    std::fflush(stderr);
    // Only a terminal line is left open for Finish to end; file output has already ended with a
    // newline.
    lineOpen_ = tty;
}

bool CCliProgress::IsCancelled() const { return InterruptRequested(); }

void CCliProgress::Finish() {
    if (lineOpen_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        lineOpen_ = false;
    }
}

}  // namespace lumivale::cli
