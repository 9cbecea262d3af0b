#pragma once
// The build's questions and messages as message boxes, asked on the UI thread
// while the build waits on its worker thread.

#include <QWidget>
#include <functional>
#include <string>

#include "authoring/dvd_choices.h"
#include "authoring/video_build.h"

namespace lumivale::gui {

class CGuiBuildUser : public CVideoBuildUser {
public:
    explicit CGuiBuildUser(QWidget* parent) : parent_(parent) {}
    // Sets the window the boxes belong to (the progress window once it shows).
    void SetParent(QWidget* parent) { parent_ = parent; }
    bool AskReplace(const std::string& question) override;
    void ShowMessage(const std::string& text) override;

private:
    QWidget* parent_;
};

// The end of every build that made a DVD: the completion sound, then "Your
// DVD is ready to burn!"; true when the user wants to burn it now.
struct CGuiContext;
bool AskBurnNow(QWidget* parent, CGuiContext& context);

// "Create DVD" of a task window: one build at a time (another running is
// refused with a box), the window disabled while `build` runs on a worker
// thread behind the progress window with the choices and DVD folder in force,
// then the completion hand-off.
using DvdBuildWork =
    std::function<bool(const DvdChoices& choices, const std::string& folder, CVideoBuildUser& user, CProgress& progress)>;
void BuildDvd(QWidget* window, CGuiContext& context, const DvdBuildWork& build);

}  // namespace lumivale::gui
