#include "app/cli/terminal_disc_wait.h"

#include <cctype>

#include "app/cli/cli_progress.h"
#include "core/ui_text.h"

namespace lumivale::cli {

bool CTerminalDiscWait::WaitForNextDisc(CBurner& /*burner*/) {
    PrintMessage(GetText(text::kNextDiscPrompt));
    // The first character of the line: q (or the input's end) stops.
    int c = std::fgetc(input_);
    while (c == ' ' || c == '\t') c = std::fgetc(input_);
    const bool stop = c == EOF || std::tolower(c) == 'q';
    while (c != EOF && c != '\n') c = std::fgetc(input_);
    return !stop;
}

}  // namespace lumivale::cli
