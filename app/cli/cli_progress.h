#pragma once
// The progress line the CLI draws on stderr, and Ctrl-C as cancellation.

#include <chrono>
#include <string>

#include "core/progress.h"

namespace lumivale::cli {

class CCliProgress : public CProgress {
public:
    CCliProgress();
    ~CCliProgress() override;
    void SetCaption(const std::string& text) override;
    void Update(double done, double total, const std::string& detail = {}) override;
    bool IsCancelled() const override;
    // Ends the progress line so that messages start on a fresh line.
    void Finish();

private:
    std::string caption_;
    std::chrono::steady_clock::time_point lastDraw_{};
    bool lineOpen_ = false;
    // Whether stderr is a terminal, asked once: updates come many times a second.
    bool tty_;
};

// Installs a SIGINT handler that turns Ctrl-C into a cancellation request.
void InstallInterruptHandler();
bool InterruptRequested();

// Prints a message for the user on stderr (messages come from GetText).
void PrintMessage(const std::string& text);

}  // namespace lumivale::cli
