#pragma once
// "Create DVD Disc Image From Existing DVD Video Folder": a finished VIDEO_TS
// folder written as a UDF bridge image to an .iso file.

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumivale {
class UDF_Disc;
}

namespace lumivale::gui {

struct CGuiContext;

class CImageWindow : public QWidget {
    Q_OBJECT
public:
    explicit CImageWindow(CGuiContext& context, QWidget* parent = nullptr);
    ~CImageWindow() override;

private:
    void OnBrowse();
    // Reads a DVD folder into the image to write (with the label in force);
    // `quiet`: a folder that is no DVD folder is not complained about.
    bool UseFolder(const QString& folder, bool quiet);
    void OnCreate();

    CGuiContext& context_;
    std::unique_ptr<UDF_Disc> disc_;
    QString chosen_;  // the folder as the user picked it
    QLineEdit* folder_;
    QLineEdit* label_;
    QLabel* size_;
    QPushButton* create_;
};

}  // namespace lumivale::gui
