#include "app/gui/gui_build_user.h"

#include <QMessageBox>
#include <QSoundEffect>

#include "app/gui/gui_context.h"
#include "app/gui/gui_text.h"
#include "app/gui/ui_thread.h"

namespace lumivale::gui {

bool CGuiBuildUser::AskReplace(const std::string& question) {
    bool yes = false;
    OnUiThread([&] {
        yes = QMessageBox::warning(parent_, "Warning", Q(question), QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

void CGuiBuildUser::ShowMessage(const std::string& text) {
    OnUiThread([&] { QMessageBox::warning(parent_, "Lumivale", Q(text)); });
}

bool AskBurnNow(QWidget* parent, CGuiContext& context) {
    if (context.doneSound) context.doneSound->play();
    return QMessageBox::information(parent, Text(text::kReadyToBurnCaption), Text(text::kReadyToBurn),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace lumivale::gui
