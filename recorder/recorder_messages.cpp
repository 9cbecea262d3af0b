/*
 * Logs each recorder message with a prefix and ignores its box kind.
 */
#include "recorder/recorder_messages.h"

#include "core/diag_log.h"
#include "core/ui_text.h"

namespace lumivale {

void CLogOnlyMessages::Show(EMessageBox, const std::string& text) {
    Log("Recorder: %s", text.c_str());
}

}  // namespace lumivale
