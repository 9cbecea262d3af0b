#pragma once
// "Advanced Setting...": disc size (presets or a byte count), quantiser
// matrices, audio compression, the audio and video sync corrections in
// milliseconds, the starting title number and the title menu.

#include <QDialog>

#include "authoring/dvd_choices.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace lumivale::gui {

class CAdvancedSettingsDialog : public QDialog {
    Q_OBJECT
public:
    CAdvancedSettingsDialog(QWidget* parent, const DvdChoices& choices);
    // The choices with the dialog's values (valid once accepted).
    DvdChoices Choices() const { return choices_; }

protected:
    void accept() override;

private:
    DvdChoices choices_;
    QButtonGroup* size_;
    QLineEdit* customBytes_;
    QComboBox* matrix_;
    QLabel* matrixHelp_;
    QCheckBox* compress_;
    QSpinBox* audioDelay_;
    QSpinBox* videoDelay_;
    QSpinBox* startTitle_;
    QCheckBox* menu_;
    QCheckBox* chapterMenus_;
    QLineEdit* menuBackground_;
};

}  // namespace lumivale::gui
