#pragma once
// Where the recorder and the burn job show their messages. The GUI puts them
// in message boxes; the CLI prints them; tests collect them.

#include <string>

namespace lumivale {

enum class EMessageBox {
    kErrorTrace,  // recorder command failures ("Error Trace" boxes)
    kPlain,       // plain boxes without caption of ours
    kInfo,        // "Lumivale" boxes of the burn job
    kWarning,     // "Warning" boxes
};

class CRecorderMessages {
public:
    virtual ~CRecorderMessages() = default;
    // `text` is already formatted; "||" is a line break.
    virtual void Show(EMessageBox box, const std::string& text) = 0;
};

// Writes each message to the diagnostic log only.
class CLogOnlyMessages : public CRecorderMessages {
public:
    void Show(EMessageBox box, const std::string& text) override;
};

}  // namespace lumivale
