/*
 * Offers three rotations as radio buttons with the first one checked, and Turn() maps the checked
 * button's position to a PhotoTurn.
 */
#include "app/gui/rotate_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/gui/gui_text.h"

namespace lumivale::gui {

CRotateDialog::CRotateDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("rotateDialog");
    setWindowTitle(Text(text::kRotateTitle));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Text(text::kRotateSelected), this));
    // Turn() casts the button index straight to PhotoTurn, so these arrays follow the enum's
    // values 0, 1 and 2 in order.
    const int texts[] = {text::kRotateClockwise, text::kRotate180, text::kRotateCounterClockwise};
    const char* names[] = {"clockwise90", "turn180", "counterClockwise90"};
    for (int i = 0; i < 3; ++i) {
        turns_[i] = new QRadioButton(Text(texts[i]), this);
        turns_[i]->setObjectName(names[i]);
        layout->addWidget(turns_[i]);
    }
    turns_[0]->setChecked(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Text(text::kOk), QDialogButtonBox::AcceptRole)->setObjectName("ok");
    buttons->addButton(Text(text::kCancelButton), QDialogButtonBox::RejectRole)->setObjectName("cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

PhotoTurn CRotateDialog::Turn() const {
    for (int i = 0; i < 3; ++i)
        if (turns_[i]->isChecked()) return static_cast<PhotoTurn>(i);
    // Falls back to the first turn if no button is checked.
    return PhotoTurn::kClockwise90;
}

}  // namespace lumivale::gui
