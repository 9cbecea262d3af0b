#include "app/gui/gui_build_user.h"

#include <QMessageBox>
#include <QSoundEffect>

#include "app/gui/gui_context.h"
#include "app/gui/gui_text.h"
#include "app/gui/progress_dialog.h"
#include "app/gui/ui_thread.h"
#include "app/shell/lumi_app.h"

namespace lumivale::gui {

bool CGuiBuildUser::AskReplace(const std::string& question) {
    bool yes = false;
    OnUiThread([&] {
        yes = QMessageBox::warning(parent_, "Warning", Q(question), QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

bool CGuiBuildUser::AskRemoveEarlier(const std::string& question) {
    bool yes = false;
    OnUiThread([&] {
        yes = QMessageBox::warning(parent_, "Warning", Q(question), QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

namespace {

// A file of the DVD that cannot be written ("Unable to write file: %s||This
// file is possibly being used by another program.") is told in a box captioned
// "Warning"; the build's other refusals are captioned "Lumivale". The message
// is known by the text before its file name, in the language in force.
const char* MessageCaption(const std::string& text) {
    const std::string format = GetText(text::kUnableToWriteFile);
    const std::string lead = format.substr(0, format.find('%'));
    return !lead.empty() && text.compare(0, lead.size(), lead) == 0 ? "Warning" : "Lumivale";
}

}  // namespace

void CGuiBuildUser::ShowMessage(const std::string& text) {
    OnUiThread([&] { QMessageBox::warning(parent_, MessageCaption(text), Q(text)); });
}

bool AskBurnNow(QWidget* parent, CGuiContext& context) {
    if (context.doneSound) context.doneSound->play();
    return QMessageBox::information(parent, Text(text::kReadyToBurnCaption), Text(text::kReadyToBurn),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool RunDvdBuild(QWidget* window, CGuiContext& context, const DvdBuildWork& build) {
    if (!context.gate.TryEnter()) {
        QMessageBox::information(window, "Lumivale", Text(text::kAnotherJobRunning));
        return false;
    }
    const DvdChoices choices = context.app.Choices();
    const std::string folder = context.app.DvdFolder();
    window->setEnabled(false);
    CProgressDialog progress(window, Text(text::kCreatingDvd));
    CGuiBuildUser user(&progress);
    const bool made = progress.Run([&](CProgress& p) { return build(choices, folder, user, p); });
    window->setEnabled(true);
    context.gate.Leave();
    return made && !progress.WasCancelled();
}

void OfferBurn(QWidget* window, CGuiContext& context) {
    if (AskBurnNow(window, context) && context.openBurnWindow) context.openBurnWindow(Q(context.app.DvdFolder()));
}

void BuildDvd(QWidget* window, CGuiContext& context, const DvdBuildWork& build) {
    if (RunDvdBuild(window, context, build)) OfferBurn(window, context);
}

}  // namespace lumivale::gui
