#pragma once
// Between copies on a terminal: the user puts the next blank disc in and
// presses Enter, or types q to stop.

#include <cstdio>

#include "recorder/next_disc_wait.h"

namespace lumivale::cli {

class CTerminalDiscWait : public CNextDiscWait {
public:
    explicit CTerminalDiscWait(std::FILE* input = stdin) : input_(input) {}
    bool WaitForNextDisc(CBurner& burner) override;

private:
    std::FILE* input_;
};

}  // namespace lumivale::cli
