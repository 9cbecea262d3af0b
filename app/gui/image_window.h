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
    void OnCreate();

    CGuiContext& context_;
    std::unique_ptr<UDF_Disc> disc_;
    QLineEdit* folder_;
    QLineEdit* label_;
    QLabel* size_;
    QPushButton* create_;
};

}  // namespace lumivale::gui
