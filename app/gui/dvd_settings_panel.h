#pragma once
// The DVD video folder with its "Change" button and the DVD settings (TV
// standard, resolution, aspect ratio, "Advanced Setting..."), as the main
// window and the camcorder window both show them. Every panel edits the one
// set of choices and the one folder of the application, and a change made in
// one panel is shown at once by the others.

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumivale::gui {

struct CGuiContext;

class CDvdSettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit CDvdSettingsPanel(CGuiContext& context, QWidget* parent = nullptr);
    ~CDvdSettingsPanel() override;

    // Sets every text again from the language in force.
    void Retranslate();
    // Shows the folder and the choices in force.
    void ShowChoices();

signals:
    // The folder or a choice changed, here or in another panel.
    void Changed();

private:
    void OnChangeFolder();
    void OnSettingChanged();
    void OnAdvanced();
    void FillResolutions();
    // Every other panel of the same application shows the new choices.
    void TellOthers();

    CGuiContext& context_;
    QGroupBox* folderBox_;
    QLineEdit* folder_;
    QPushButton* change_;
    QGroupBox* settingsBox_;
    QLabel* tvLabel_;
    QLabel* resolutionLabel_;
    QLabel* aspectLabel_;
    QComboBox* tv_;
    QComboBox* resolution_;
    QComboBox* aspect_;
    QPushButton* advanced_;
    bool filling_ = false;  // the combo boxes are being set, not changed by the user
};

}  // namespace lumivale::gui
