#pragma once
// The video task ("Video Files (avi,wmv...) to DVD"): the sources of one DVD
// in a six-column list, their ranges and subtitle files, and "Create DVD",
// which runs the build on a worker thread behind the progress window.

#include <QWidget>

#include "authoring/video_job.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QListWidget;

namespace lumivale::gui {

struct CGuiContext;

class CVideoTaskWindow : public QWidget {
    Q_OBJECT
public:
    explicit CVideoTaskWindow(CGuiContext& context, QWidget* parent = nullptr);

    // Adds one source (a media file, a DVD folder's title, a slide-show
    // project) as "Add Media" and a drop do: probed, listed, and its
    // subtitle file beside it offered. False when it was refused.
    bool AddSource(const QString& path);
    const CVideoJob& Job() const { return job_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnAddMedia();
    void OnAddSubtitles();
    void OnRemoveSubtitles();
    void UseSubtitle(size_t index, const std::string& path);
    void OnSetRange();
    void OnPlay();
    void OnRemoveMedia();
    void OnCreateDvd();
    void Refill();
    int SelectedRow() const;

    CGuiContext& context_;
    CVideoJob job_;
    QTreeWidget* list_;
    QListWidget* subtitles_;
    QLabel* total_;
    QLabel* fill_;
    QPushButton* createDvd_;
};

}  // namespace lumivale::gui
