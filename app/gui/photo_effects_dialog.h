#pragma once
// The photo effects window: showing time, transition time, Ken Burns
// (pan/zoom) effect and transition of the selected photos, chosen by name
// from the full tables, with a moving sample of the chosen effects; the
// narration of the first of them (recorded from a chosen input, played and
// erased); and "Apply setting to all the photos in the slideshow".

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace lumivale::gui {

class CEffectSample;
class CNarrationRecorder;
class CPcmPlayer;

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
        // The photo (its narration is recorded beside it, named after it)
        // and the one after it, which the effect sample turns to.
        QString photo;
        QString nextPhoto;
    };

    CPhotoEffectsDialog(QWidget* parent, const Settings& start);
    ~CPhotoEffectsDialog() override;

    // What the user chose (read once the window was accepted).
    Settings Chosen() const;
    bool ApplyToAll() const;
    // True when the narration was erased.
    bool NarrationErased() const { return erased_; }
    // True when a narration was recorded (Chosen().narration names it).
    bool NarrationRecorded() const { return recorded_; }
    // The file a narration of `photo` is recorded into: its path with the
    // extension replaced by ".wav".
    static QString NarrationFileOf(const QString& photo);

protected:
    void done(int result) override;

private:
    void ShowNarration();
    void OnRecord();
    void OnPlay();
    void ShowSample();
    void FillInputs();

    QSpinBox* showTime_;
    QSpinBox* transitionTime_;
    QComboBox* panZoom_;
    QComboBox* transition_;
    QLabel* narration_;
    QPushButton* record_;
    QPushButton* play_;
    QPushButton* erase_;
    QComboBox* input_;
    QProgressBar* level_;
    QLabel* recordedTime_;
    QCheckBox* applyToAll_;
    CEffectSample* sample_;
    CNarrationRecorder* recorder_;
    CPcmPlayer* player_;
    QString photo_;
    QString nextPhoto_;
    QString narrationPath_;
    bool erased_ = false;
    bool recorded_ = false;
};

}  // namespace lumivale::gui
