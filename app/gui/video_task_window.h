#pragma once
// The video task ("Video Files (avi,wmv...) to DVD"): the sources of one DVD
// in a six-column list in the order of their titles (moved with Move Up, Move
// Down or by dragging), their ranges and subtitle files, a warning while the
// list leaves the video too few bits to look good, and "Create DVD", which
// runs the build on a worker thread behind the progress window.

#include <QWidget>

#include "authoring/video_job.h"

class QLabel;
class QPushButton;
class QListWidget;

namespace lumivale::gui {

struct CGuiContext;
class CRowListView;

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
    // Moves the selected sources one row up (-1) or down (+1).
    void OnMove(int step);
    void OnRowsMoved(const QList<int>& rows, int before);
    // Puts the sources in `order` (indices into the list as it is).
    void Reorder(const std::vector<size_t>& order, const QList<int>& select);
    void OnCreateDvd();
    // The warning for the planned video rate, empty when it looks fair.
    QString RateWarning() const;
    // Rebuilds the list from the job; `select` rows are selected after
    // (none given: the current row stays).
    void Refill(const QList<int>& select = {});
    int SelectedRow() const;

    CGuiContext& context_;
    CVideoJob job_;
    CRowListView* list_;
    QListWidget* subtitles_;
    QLabel* total_;
    QLabel* fill_;
    QLabel* rateWarning_;
    QPushButton* createDvd_;
};

}  // namespace lumivale::gui
