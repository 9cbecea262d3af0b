#pragma once
// The photo effects window: showing time, transition time, Ken Burns
// (pan/zoom) effect and transition of the selected photos, chosen by name
// from the full tables; the narration of the first of them (shown, and
// erased); and "Apply setting to all the photos in the slideshow".

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace lumivale::gui {

class CPhotoEffectsDialog : public QDialog {
    Q_OBJECT
public:
    struct Settings {
        int showSeconds = 5;
        int transitionSeconds = 2;
        int32_t panZoom = 999;
        int32_t transition = 999;
        // The narration file, or empty for none.
        QString narration;
    };

    CPhotoEffectsDialog(QWidget* parent, const Settings& start);

    // What the user chose (read once the window was accepted).
    Settings Chosen() const;
    bool ApplyToAll() const;
    // True when the narration was erased.
    bool NarrationErased() const { return erased_; }

private:
    void ShowNarration();

    QSpinBox* showTime_;
    QSpinBox* transitionTime_;
    QComboBox* panZoom_;
    QComboBox* transition_;
    QLabel* narration_;
    QPushButton* erase_;
    QCheckBox* applyToAll_;
    QString narrationPath_;
    bool erased_ = false;
};

}  // namespace lumivale::gui
