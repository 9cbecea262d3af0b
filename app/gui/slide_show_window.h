#pragma once
// The slide-show task ("Photo Slide Show to DVD"): the photo list with
// thumbnails and each slide's settings, the background music (played on
// request), the photo effects and rotation windows, the project file, the
// preview in the window's pane, and "Create DVD", which runs the slide-show
// build on a worker thread behind the progress window.

#include <QWidget>

#include "slideshow/slide_show_list.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace lumivale::gui {

struct CGuiContext;
class CPcmPlayer;
class CRowListView;
class CSlidePreview;
class CThumbnailMaker;

inline constexpr int kPreviewPaneWidth = 256;
inline constexpr int kPreviewPaneHeight = 192;

class CSlideShowWindow : public QWidget {
    Q_OBJECT
public:
    explicit CSlideShowWindow(CGuiContext& context, QWidget* parent = nullptr);
    ~CSlideShowWindow() override;

    // Adds photos and the photos in folders, as "Add Photos" and a drop do,
    // behind the progress window; Cancel keeps those added so far. Returns
    // how many rows were added.
    int AddPhotos(const QStringList& paths);
    const CSlideShowList& List() const { return list_; }
    const CThumbnailMaker& Thumbnails() const { return *thumbnails_; }
    const CSlidePreview& Preview() const { return *slidePreview_; }
    // True when the lists differ from those last saved or loaded (a new
    // window holds an empty show, which has nothing to lose).
    bool HasUnsavedChanges() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnAddPhotos();
    void OnRemove();
    void OnRemoveAll();
    void OnPhotoSetting();
    void OnRotate();
    void OnAddMusic();
    void OnPlayMusic();
    void OnPreview();
    void ShowPreviewPicture(const QImage& picture);
    // The Play and Preview buttons say whether they would start or stop.
    void ShowPlaying();
    void OnRemoveMusic();
    void OnAutoSync();
    void OnSaveProject();
    // "Save Project": false when the user cancelled or the file could not be
    // written (the user was told why).
    bool SaveProject();
    void OnLoadProject();
    void OnCreateDvd();
    void OnRowsMoved(const QList<int>& rows, int before);
    void OnThumbnailMade(const QString& path);
    // Rebuilds both lists from the model; `select` rows are selected after.
    void Refill(const QList<int>& select = {});
    void RefreshStatus();
    int CurrentRow() const;

    CGuiContext& context_;
    CSlideShowList list_;
    CSlideShowList saved_;  // the lists as last saved or loaded
    CThumbnailMaker* thumbnails_;
    CRowListView* photos_;
    QTreeWidget* music_;
    QLabel* total_;
    QLabel* current_;
    QLabel* previewPane_;
    QPushButton* playMusic_;
    QPushButton* preview_;
    QPushButton* createDvd_;
    CPcmPlayer* player_;
    CSlidePreview* slidePreview_;
};

}  // namespace lumivale::gui
