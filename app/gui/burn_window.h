#pragma once
// The burn window: a DVD Video folder or an image file recorded on a DVD±R/RW
// disc, as many copies as asked, with test writing, the size bar and the
// write progress. The source is checked as a DVD (on a worker) while the
// window is open, and the result shown: a green line, or the faults found;
// each disc can be read back after it is recorded. Recording runs on a worker thread; the recorder's messages
// and the wait for the next disc come up as message boxes.

#include <QElapsedTimer>
#include <QWidget>
#include <memory>

#include "app/gui/gui_progress.h"
#include "authoring/burn_source.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QThread;
class QTimer;

namespace lumivale::gui {

struct CGuiContext;

// Recorders offered besides the drives found: "simulate:MEDIUM:FILE" device
// texts separated by ';' in this environment variable, for trying the window
// without a drive.
inline constexpr const char* kSimulatedRecordersVariable = "LUMIVALE_SIMULATED_RECORDERS";

class CBurnWindow : public QWidget {
    Q_OBJECT
public:
    CBurnWindow(CGuiContext& context, const QString& source, QWidget* parent = nullptr);
    ~CBurnWindow() override;

    // The outcome of the last burn: discs recorded and asked for.
    int Recorded() const { return recorded_; }
    int Asked() const { return asked_; }

signals:
    void BurnFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ListRecorders();
    // Runs the DVD check of the source on a worker; ShowCheck shows its result.
    void CheckSource();
    void ShowCheck(const QString& text, bool clean);
    void OnBurn(bool testWrite);
    void Refresh();
    void SetIdle(bool idle);

    CGuiContext& context_;
    QString sourcePath_;
    CBurnSource source_;
    bool sourceOk_ = false;
    std::vector<std::string> devices_;  // per entry of the recorder list
    QLabel* sourceText_;
    QLineEdit* label_;
    QLabel* sizeText_;
    QProgressBar* sizeBar_;
    QComboBox* recorder_;
    QComboBox* speed_;
    QSpinBox* copies_;
    QCheckBox* burnProof_;
    QCheckBox* readBack_;
    QLabel* check_;
    QProgressBar* writeBar_;
    QLabel* status_;
    QPushButton* burn_;
    QPushButton* testWrite_;
    QPushButton* exit_;
    QTimer* timer_;
    QThread* thread_ = nullptr;
    CGuiProgress progress_;
    int recorded_ = 0;
    int asked_ = 0;
};

}  // namespace lumivale::gui
