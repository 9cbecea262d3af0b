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
    bool AskRemoveEarlier(const std::string& question) override;
    void ShowMessage(const std::string& text) override;

private:
    QWidget* parent_;
};

// The end of every build that made a DVD: the completion sound, then "Your
// DVD is ready to burn!"; true when the user wants to burn it now.
struct CGuiContext;
bool AskBurnNow(QWidget* parent, CGuiContext& context);

// One build at a time (another running is refused with a box), the window
// disabled while `build` runs on a worker thread behind the progress window
// with the choices and DVD folder in force. True when it made its part of
// the DVD and was not cancelled.
using DvdBuildWork =
    std::function<bool(const DvdChoices& choices, const std::string& folder, CVideoBuildUser& user, CProgress& progress)>;
bool RunDvdBuild(QWidget* window, CGuiContext& context, const DvdBuildWork& build);

// The completion hand-off: AskBurnNow, and Yes opens the burn window on the
// DVD folder in force.
void OfferBurn(QWidget* window, CGuiContext& context);

// "Create DVD" of a task window: RunDvdBuild, then OfferBurn when it made the DVD.
void BuildDvd(QWidget* window, CGuiContext& context, const DvdBuildWork& build);

}  // namespace lumivale::gui
