#pragma once
// What the windows of the desktop program share: the application state (the
// settings in force, the DVD video folder, the language), the one-job gate,
// the completion sound, and how to open the burn window.

#include <QString>
#include <functional>

#include "app/gui/job_gate.h"

class QSoundEffect;

namespace lumivale {
class CLumiApp;
}

namespace lumivale::gui {

struct CGuiContext {
    CLumiApp& app;
    CJobGate gate;
    // Opens the burn window on a DVD folder or an image file.
    std::function<void(const QString& source)> openBurnWindow;
    // Plays "done.wav" (the end of a build); null when there is no sound.
    QSoundEffect* doneSound = nullptr;
};

}  // namespace lumivale::gui
