#pragma once
// "Rotate the Selected Photos:" 90 degrees clockwise, 180 degrees or 90
// degrees counter-clockwise.

#include <QDialog>

#include "slideshow/photo_rotation.h"

class QRadioButton;

namespace lumivale::gui {

class CRotateDialog : public QDialog {
    Q_OBJECT
public:
    explicit CRotateDialog(QWidget* parent);
    PhotoTurn Turn() const;

private:
    QRadioButton* turns_[3];
};

}  // namespace lumivale::gui
