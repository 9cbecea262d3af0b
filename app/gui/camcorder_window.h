#pragma once
// The camcorder task ("Camcorder Direct to DVD"): the camcorder's picture,
// its tape transport (when it is a VCR with a tape in), and one scene
// captured at a time into the DVD folder in force, as the title set of its
// footage number, with the DVD folder and DVD settings it shows (the same
// ones the main window shows and edits). A capture runs on a worker thread
// behind the progress window; "Create DVD" hands the folder to the burn
// window; "Exit" stops the tape and ends the application.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "media/capture_device.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace lumivale {
class CCapturePreview;
class CVcrControl;
class CVcrTransport;
}  // namespace lumivale

namespace lumivale::gui {

class CDvdSettingsPanel;
struct CGuiContext;

// Recorded files offered as camcorders besides the devices found:
// "file:PATH" device names separated by ';' in this environment variable.
inline constexpr const char* kCaptureDevicesVariable = "LUMIVALE_CAPTURE_DEVICES";

inline constexpr int kCameraPaneWidth = 320;
inline constexpr int kCameraPaneHeight = 240;

class CCamcorderWindow : public QWidget {
    Q_OBJECT
public:
    // How the tape transport of a device is reached (MakeTransport; tests
    // give devices of other kinds).
    using TransportMaker = std::function<std::unique_ptr<CVcrTransport>(const CaptureDevice&)>;

    explicit CCamcorderWindow(CGuiContext& context, QWidget* parent = nullptr, TransportMaker makeTransport = {});
    ~CCamcorderWindow() override;

    // Finds the devices and opens the first; without any, explains what to
    // do and closes the window (false).
    bool Begin();

    // The tape of the device in use (null for a device without one).
    CVcrTransport* Transport() const { return transport_.get(); }
    int FootageNumber() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UseDevice(int index);
    void OnTransport(int mode);
    void OnCapture(bool play);
    void OnCreateDvd();
    void OnExit();
    void Poll();
    void ShowDvdState();
    void EnableTransport(bool enabled);
    void StopTape();

    CGuiContext& context_;
    TransportMaker makeTransport_;
    std::vector<CaptureDevice> devices_;
    std::unique_ptr<CVcrTransport> transport_;
    std::unique_ptr<CVcrControl> control_;
    std::unique_ptr<CCapturePreview> preview_;
    QComboBox* device_;
    QLabel* picture_;
    QLabel* tape_;
    CDvdSettingsPanel* settings_;
    QLabel* status_;
    QSpinBox* footage_;
    QSpinBox* length_;
    std::vector<QPushButton*> transportButtons_;
    QPushButton* playAndCapture_;
    QPushButton* capture_;
    QPushButton* createDvd_;
    QTimer* timer_;
    int current_ = -1;
};

}  // namespace lumivale::gui
