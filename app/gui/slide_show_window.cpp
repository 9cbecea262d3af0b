/*
 * Edits a slide show through a photo list, a music list, a preview pane and buttons to save, load,
 * preview and build a disc. list_ is the one model: every edit changes it and then calls Refill,
 * which rebuilds both tree widgets from it, so widget rows match list_ indices one to one. saved_
 * is the copy last saved or loaded, and closing compares the two. Thumbnails are requested from
 * the maker and set on rows when Made arrives. player_ plays one music file and slidePreview_
 * plays the whole show; starting either stops the other. Folder searches, rotations and project
 * loads run inside a progress dialog.
 */
#include "app/gui/slide_show_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/gui/gui_build_user.h"
#include "app/gui/gui_context.h"
#include "app/gui/gui_text.h"
#include "app/gui/pcm_player.h"
#include "app/gui/photo_effects_dialog.h"
#include "app/gui/row_list_view.h"
#include "app/gui/progress_dialog.h"
#include "app/gui/rotate_dialog.h"
#include "app/gui/slide_preview.h"
#include "app/gui/thumbnail_maker.h"
#include "app/shell/lumi_app.h"
#include "authoring/messages.h"
#include "authoring/dvd_choices.h"
#include "authoring/folder_search.h"
#include "authoring/slide_show_build.h"
#include "media/media_decoder.h"
#include "slideshow/image_fx.h"
#include "slideshow/photo_rotation.h"
#include "slideshow/slide_show_project.h"
#include "slideshow/transitions.h"

namespace lumivale::gui {

namespace {

namespace fs = std::filesystem;

const char* const kPhotoPatterns = " (*.jpg *.jpeg *.bmp *.png *.tif *.tiff *.gif)";
const char* const kMusicPatterns =
    " (*.wav *.mp3 *.mp2 *.mpa *.aif *.wma *.ogg *.ogm *.ra *.rmj *.rmx *.au *.aiff *.snd *.flac *.m4a *.opus)";

QPushButton* Button(QWidget* parent, int textId, const char* name) {
    auto* b = new QPushButton(Text(textId), parent);
    b->setObjectName(name);
    return b;
}

// The name an effect id is shown by in the list ("None" for an id without one).
QString EffectText(const char* name) { return name ? Q(name) : Text(text::kEffectNone); }

// Falls back to the path as given if it cannot be made absolute. Otherwise it is normalised, so
// "a/./b/../c.jpg" becomes the working folder followed by "a/c.jpg".
std::string FullPath(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

CSlideShowWindow::CSlideShowWindow(CGuiContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context) {
    setWindowTitle(Text(text::kSlideShowTaskTitle));
    setObjectName("slideShowWindow");
    setAcceptDrops(true);
    // A window that is closed is also deleted, so closeEvent is the last point at which the
    // preview and music can be stopped.
    setAttribute(Qt::WA_DeleteOnClose);

    thumbnails_ = new CThumbnailMaker(this);
    photos_ = new CRowListView(this);
    photos_->setObjectName("photoList");
    photos_->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    photos_->setHeaderLabels({Text(text::kColumnPhotoName), Text(text::kColumnShowTime),
                              Text(text::kColumnTransitionTime), Text(text::kColumnTransition),
                              Text(text::kColumnKenBurns), Text(text::kColumnNarration), Text(text::kColumnPath)});
    // Only the path column stretches; the name column gets a fixed 200 pixels.
    photos_->header()->setSectionResizeMode(kColPath, QHeaderView::Stretch);
    photos_->setColumnWidth(kColName, 200);

    previewPane_ = new QLabel(this);
    previewPane_->setObjectName("previewPane");
    previewPane_->setFixedSize(kPreviewPaneWidth, kPreviewPaneHeight);
    previewPane_->setStyleSheet("background: black");
    previewPane_->setAlignment(Qt::AlignCenter);
    player_ = new CPcmPlayer(this);
    slidePreview_ = new CSlidePreview(this);

    total_ = new QLabel(this);
    total_->setObjectName("totalStatus");
    current_ = new QLabel(this);
    current_->setObjectName("currentPhoto");

    auto* addPhotos = Button(this, text::kAddPhotos, "addPhotos");
    auto* remove = Button(this, text::kRemovePhoto, "removePhotos");
    auto* removeAll = Button(this, text::kRemoveAllPhotos, "removeAllPhotos");
    auto* setting = Button(this, text::kPhotoSetting, "photoSetting");
    auto* rotate = Button(this, text::kRotate, "rotate");

    auto* musicBox = new QGroupBox(Text(text::kBackgroundMusic), this);
    music_ = new QTreeWidget(musicBox);
    music_->setObjectName("musicList");
    music_->setRootIsDecorated(false);
    music_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    music_->setHeaderLabels({Text(text::kColumnMusicName), Text(text::kColumnDuration), Text(text::kColumnPath)});
    music_->header()->setSectionResizeMode(kColMusicPath, QHeaderView::Stretch);
    music_->setMaximumHeight(110);
    auto* addMusic = Button(musicBox, text::kAddMusic, "addMusic");
    addMusic->setToolTip(Text(text::kAddMusicHint));
    playMusic_ = Button(musicBox, text::kPlay, "playMusic");
    auto* removeMusic = Button(musicBox, text::kRemoveMusic, "removeMusic");
    auto* autoSync = Button(musicBox, text::kAutoSync, "autoSync");
    autoSync->setToolTip(Text(text::kAutoSyncHint));
    auto* musicButtons = new QVBoxLayout;
    for (QPushButton* b : {addMusic, playMusic_, removeMusic, autoSync}) musicButtons->addWidget(b);
    musicButtons->addStretch();
    auto* musicLayout = new QHBoxLayout(musicBox);
    musicLayout->addWidget(music_, 1);
    musicLayout->addLayout(musicButtons);

    auto* saveProject = Button(this, text::kSaveProject, "saveProject");
    auto* loadProject = Button(this, text::kLoadProject, "loadProject");
    preview_ = Button(this, text::kPreview, "preview");
    createDvd_ = Button(this, text::kCreateDvd, "createDvd");
    auto* close = Button(this, text::kClose, "close");

    auto* photoButtons = new QHBoxLayout;
    for (QPushButton* b : {addPhotos, remove, removeAll, setting, rotate}) photoButtons->addWidget(b);
    photoButtons->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(saveProject);
    bottom->addWidget(loadProject);
    bottom->addStretch();
    bottom->addWidget(preview_);
    bottom->addWidget(createDvd_);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(photos_, 1);
    layout->addLayout(photoButtons);
    layout->addWidget(total_);
    layout->addWidget(current_);
    auto* lower = new QHBoxLayout;
    lower->addWidget(musicBox, 1);
    lower->addWidget(previewPane_);
    layout->addLayout(lower);
    layout->addLayout(bottom);
    resize(900, 640);

    connect(addPhotos, &QPushButton::clicked, this, &CSlideShowWindow::OnAddPhotos);
    connect(remove, &QPushButton::clicked, this, &CSlideShowWindow::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &CSlideShowWindow::OnRemoveAll);
    connect(setting, &QPushButton::clicked, this, &CSlideShowWindow::OnPhotoSetting);
    connect(photos_, &QTreeWidget::itemDoubleClicked, this, &CSlideShowWindow::OnPhotoSetting);
    connect(rotate, &QPushButton::clicked, this, &CSlideShowWindow::OnRotate);
    connect(addMusic, &QPushButton::clicked, this, &CSlideShowWindow::OnAddMusic);
    connect(playMusic_, &QPushButton::clicked, this, &CSlideShowWindow::OnPlayMusic);
    // Playback ending on its own resets the Play button text.
    connect(player_, &CPcmPlayer::Finished, this, &CSlideShowWindow::ShowPlaying);
    connect(player_, &CPcmPlayer::Failed, this, [this] {
        ShowPlaying();
        QMessageBox::warning(this, "Lumivale", Text(text::kCannotPlaySound, player_->ErrorText()));
    });
    connect(removeMusic, &QPushButton::clicked, this, &CSlideShowWindow::OnRemoveMusic);
    connect(autoSync, &QPushButton::clicked, this, &CSlideShowWindow::OnAutoSync);
    connect(saveProject, &QPushButton::clicked, this, &CSlideShowWindow::OnSaveProject);
    connect(loadProject, &QPushButton::clicked, this, &CSlideShowWindow::OnLoadProject);
    connect(preview_, &QPushButton::clicked, this, &CSlideShowWindow::OnPreview);
    connect(slidePreview_, &CSlidePreview::Picture, this, &CSlideShowWindow::ShowPreviewPicture);
    // A preview that plays to its end resets the Preview button the same way.
    connect(slidePreview_, &CSlidePreview::Finished, this, &CSlideShowWindow::ShowPlaying);
    connect(createDvd_, &QPushButton::clicked, this, &CSlideShowWindow::OnCreateDvd);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Selection changes only update the status lines and do not rebuild the list.
    connect(photos_, &QTreeWidget::itemSelectionChanged, this, &CSlideShowWindow::RefreshStatus);
    connect(photos_, &CRowListView::RowsMoved, this, &CSlideShowWindow::OnRowsMoved);
    connect(photos_, &CRowListView::DeletePressed, this, &CSlideShowWindow::OnRemove);
    connect(photos_, &CRowListView::FilesDropped, this, [this](const QStringList& paths) { AddPhotos(paths); });
    connect(thumbnails_, &CThumbnailMaker::Made, this, &CSlideShowWindow::OnThumbnailMade);
    // Fills the still-empty widgets and status texts from the empty model.
    Refill();
}

CSlideShowWindow::~CSlideShowWindow() = default;

bool CSlideShowWindow::HasUnsavedChanges() const {
    // Different counts mean a change at once. After that, rows are compared in order, so
    // reordering photos or music also counts as unsaved.
    if (list_.PhotoCount() != saved_.PhotoCount() || list_.MusicCount() != saved_.MusicCount()) return true;
    for (size_t i = 0; i < list_.PhotoCount(); ++i)
        if (list_.Photo(i) != saved_.Photo(i)) return true;
    for (size_t i = 0; i < list_.MusicCount(); ++i)
        if (list_.Music(i) != saved_.Music(i)) return true;
    return false;
}

void CSlideShowWindow::closeEvent(QCloseEvent* event) {
    if (HasUnsavedChanges()) {
        QMessageBox box(QMessageBox::Question, "Lumivale", Text(text::kUnsavedShow),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.button(QMessageBox::Save)->setText(Text(text::kSaveButton));
        box.button(QMessageBox::Discard)->setText(Text(text::kDiscardButton));
        box.button(QMessageBox::Cancel)->setText(Text(text::kCancelButton));
        box.setDefaultButton(QMessageBox::Save);
        const int answer = box.exec();
        // Cancel, or a save that is cancelled or fails, keeps the window open.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !SaveProject())) {
            event->ignore();
            return;
        }
    }
    // The preview and the music end with the window.
    slidePreview_->Stop();
    player_->Stop();
    QWidget::closeEvent(event);
}

// Returns how many photos were appended to the end of the list. Given folders are expanded into
// the photos they hold, and other entries that are not regular files are dropped.
int CSlideShowWindow::AddPhotos(const QStringList& paths) {
    std::vector<std::string> given;
    for (const QString& p : paths) given.push_back(Path(p));
    // Folders are searched on the worker: a large one takes a while.
    std::vector<std::string> found;
    CProgressDialog progress(this, Text(text::kPhotosProgressTitle));
    progress.Run([&](CProgress& p) {
        p.SetCaption(GetText(text::kLoadingProgress));
        // Cancelling stops the search early, but photos already found are still added.
        for (size_t i = 0; i < given.size() && !p.IsCancelled(); ++i) {
            std::error_code ec;
            if (fs::is_directory(given[i], ec)) {
                for (const std::string& photo : FindPhotosInFolder(given[i])) found.push_back(FullPath(photo));
            } else if (fs::is_regular_file(given[i], ec)) {
                // A photo that cannot be decoded still gets its row (a black slide).
                found.push_back(FullPath(given[i]));
            }
            // Progress advances once per given path, so three given paths report 1/3, 2/3 and 3/3
            // whatever each folder holds.
            p.Update(double(i + 1), double(given.size()));
        }
        return true;
    });
    const int first = int(list_.PhotoCount());
    int added = 0;
    for (const std::string& path : found) {
        if (!list_.AddPhoto(path)) break;  // a show holds kMaxSlides photos
        thumbnails_->Request(Q(path));
        ++added;
    }
    QList<int> select;
    // The new rows are selected. For example, with 10 photos already listed and 3 added, rows 10,
    // 11 and 12 are selected.
    for (int i = 0; i < added; ++i) select << first + i;
    Refill(select);
    return added;
}

void CSlideShowWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CSlideShowWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    // Only local files are taken; other URLs are ignored.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty()) AddPhotos(paths);
}

void CSlideShowWindow::OnAddPhotos() {
    CSettings& settings = context_.app.Settings();
    const QStringList files = QFileDialog::getOpenFileNames(
        this, Text(text::kAddPhotos), Q(settings.Folder(FolderKind::Photo)),
        Text(text::kPhotoFiles) + kPhotoPatterns + ";;" + Text(text::kFilterAll) + " (*)", nullptr,
        QFileDialog::DontUseNativeDialog);
    if (files.isEmpty()) return;
    // The folder of the first chosen file becomes the starting folder next time.
    settings.Remember(FolderKind::Photo, Path(QFileInfo(files.front()).absolutePath()));
    AddPhotos(files);
}

void CSlideShowWindow::OnRemove() {
    QList<int> rows = photos_->SelectedRows();
    // Removing from the highest row down keeps the indices of rows still to be removed valid. For
    // example, rows {1, 3} remove 3 first, then 1.
    std::sort(rows.rbegin(), rows.rend());
    for (int r : rows) list_.RemovePhoto(size_t(r));
    Refill();
}

void CSlideShowWindow::OnRemoveAll() {
    list_.RemoveAllPhotos();
    Refill();
}

void CSlideShowWindow::OnPhotoSetting() {
    const QList<int> rows = photos_->SelectedRows();
    if (rows.isEmpty()) {
        QMessageBox::information(this, "Lumivale", Text(text::kSelectPhotosFirst));
        return;
    }
    // The dialog opens with the first selected row's values, even when several rows are selected.
    const size_t first = size_t(rows.front());
    CPhotoEffectsDialog::Settings start;
    start.showSeconds = list_.ShowSeconds(first);
    start.transitionSeconds = list_.TransitionSeconds(first);
    start.panZoom = list_.PanZoomType(first);
    start.transition = list_.TransitionType(first);
    if (list_.HasNarration(first)) start.narration = Q(list_.PhotoText(first, kColNarration));
    start.photo = Q(list_.PhotoText(first, kColPath));
    if (first + 1 < list_.PhotoCount()) start.nextPhoto = Q(list_.PhotoText(first + 1, kColPath));
    CPhotoEffectsDialog dialog(this, start);
    if (dialog.exec() != QDialog::Accepted) return;
    const CPhotoEffectsDialog::Settings chosen = dialog.Chosen();
    QList<int> targets = rows;
    // Times and effects go to the selected rows, or to every row when the dialog asks for that.
    if (dialog.ApplyToAll()) {
        targets.clear();
        for (size_t i = 0; i < list_.PhotoCount(); ++i) targets << int(i);
    }
    for (int r : targets) {
        const size_t row = size_t(r);
        list_.SetShowTime(row, chosen.showSeconds);
        list_.SetTransitionTime(row, chosen.transitionSeconds);
        list_.SetPanZoomType(row, chosen.panZoom);
        list_.SetTransitionType(row, chosen.transition);
    }
    // Erasing a narration affects only the selected rows, even when the settings were applied to
    // all.
    if (dialog.NarrationErased())
        for (int r : rows) list_.SetNarration(size_t(r), std::string());
    // A narration is recorded for the photo the window was opened on.
    if (dialog.NarrationRecorded()) list_.SetNarration(first, Path(chosen.narration));
    // A slide lasts at least as long as its narration.
    for (int r : targets)
        if (list_.HasNarration(size_t(r)))
            list_.FitShowTimeToNarration(size_t(r),
                                         CMediaDecoder::ProbeAudioLength(list_.PhotoText(size_t(r), kColNarration)));
    // Rebuilds the list while keeping the same rows selected.
    Refill(rows);
}

void CSlideShowWindow::OnRotate() {
    const QList<int> rows = photos_->SelectedRows();
    if (rows.isEmpty()) {
        QMessageBox::information(this, "Lumivale", Text(text::kSelectPhotosFirst));
        return;
    }
    CRotateDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const PhotoTurn turn = dialog.Turn();
    // rotated and errors are sized to the selection so that the worker writes by index. Entries
    // for photos not reached after a cancel stay empty and leave their rows unchanged.
    std::vector<std::string> paths, rotated(size_t(rows.size())), errors(size_t(rows.size()));
    for (int r : rows) paths.push_back(list_.PhotoText(size_t(r), kColPath));
    CProgressDialog progress(this, Text(text::kRotateTitle));
    progress.Run([&](CProgress& p) {
        p.SetCaption(GetText(text::kRotatingPhotos));
        for (size_t i = 0; i < paths.size() && !p.IsCancelled(); ++i) {
            RotatePhoto(paths[i], turn, rotated[i], errors[i]);
            p.Update(double(i + 1), double(paths.size()));
        }
        return true;
    });
    QStringList failures;
    for (size_t i = 0; i < paths.size(); ++i) {
        const size_t row = size_t(rows[int(i)]);
        // A successful rotation switches the row to the rotated copy's path and file name.
        if (!rotated[i].empty()) {
            list_.SetPhotoText(row, kColPath, rotated[i]);
            list_.SetPhotoText(row, kColName, FileNameOf(rotated[i]));
            // The copy may have been written before under the same name.
            thumbnails_->Forget(Q(rotated[i]));
        } else if (!errors[i].empty()) {
            failures << Q(FormatText(text::kRotateFailed, paths[i].c_str(), errors[i].c_str()));
        }
    }
    for (const std::string& path : rotated)
        if (!path.empty()) thumbnails_->Request(Q(path));
    Refill(rows);
    if (!failures.isEmpty()) QMessageBox::warning(this, "Lumivale", failures.join("\n"));
}

void CSlideShowWindow::OnAddMusic() {
    CSettings& settings = context_.app.Settings();
    const QStringList files = QFileDialog::getOpenFileNames(
        this, Text(text::kAddMusicHint), Q(settings.Folder(FolderKind::Music)),
        Text(text::kFilterMusic) + kMusicPatterns + ";;" + Text(text::kFilterAll) + " (*)", nullptr,
        QFileDialog::DontUseNativeDialog);
    if (files.isEmpty()) return;
    settings.Remember(FolderKind::Music, Path(QFileInfo(files.front()).absolutePath()));
    for (const QString& file : files) {
        const std::string path = FullPath(Path(file));
        const double seconds = CMediaDecoder::ProbeAudioLength(path);
        // A length that is zero, negative or NaN fails this test. Such a file is refused with a
        // warning, and the remaining files are still tried.
        if (!(seconds > 0)) {
            QMessageBox::warning(this, "Lumivale", Q(FormatText(text::kSoundFileUnreadable, path)));
            continue;
        }
        if (!list_.AddMusic(path, seconds)) break;  // a show holds kMaxMusicFiles
    }
    // The music list is rebuilt, and the photo selection is passed back so it survives.
    Refill(photos_->SelectedRows());
}

void CSlideShowWindow::OnPlayMusic() {
    if (player_->IsPlaying()) {
        player_->Stop();
        ShowPlaying();
        return;
    }
    const QList<QTreeWidgetItem*> selected = music_->selectedItems();
    if (selected.isEmpty()) {
        QMessageBox::information(this, "Lumivale", Text(text::kSelectMusicFirst));
        return;
    }
    // Only the first selected music file plays.
    const size_t row = size_t(music_->indexOfTopLevelItem(selected.front()));
    // One sound at a time: the music stops a preview.
    slidePreview_->Stop();
    if (!player_->Start(FileSound(list_.Music(row)[kColMusicPath])))
        QMessageBox::warning(this, "Lumivale", Text(text::kCannotPlaySound, player_->ErrorText()));
    ShowPlaying();
}

void CSlideShowWindow::OnPreview() {
    if (slidePreview_->IsRunning()) {
        slidePreview_->Stop();
        ShowPlaying();
        return;
    }
    if (list_.PhotoCount() == 0) {
        QMessageBox::information(this, "Lumivale", Text(text::kNoPhotoInList));
        return;
    }
    player_->Stop();
    // The preview uses PAL's 25 pictures a second when the disc's TV choice is "pal", and NTSC's
    // 29.97 for any other choice.
    slidePreview_->Start(list_, context_.app.Choices().tv == "pal");
    ShowPlaying();
    // The preview still runs without sound; the message only says why there is none.
    if (!slidePreview_->HasSound())
        QMessageBox::information(this, "Lumivale", Text(text::kPreviewWithoutSound, slidePreview_->SoundProblem()));
}

void CSlideShowWindow::ShowPreviewPicture(const QImage& picture) {
    // The disc's shape: 4:3 or 16:9 across the pane's width.
    const bool wide = context_.app.Choices().aspect == "16:9";
    // The composed pictures are 352x288 or 320x240, neither of which has the disc's shape, so they
    // are stretched to it. For example, a pane 320 wide gives a height of 180 for 16:9 and 240 for
    // 4:3.
    const int height = wide ? kPreviewPaneWidth * 9 / 16 : kPreviewPaneWidth * 3 / 4;
    previewPane_->setPixmap(QPixmap::fromImage(
        picture.scaled(kPreviewPaneWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void CSlideShowWindow::ShowPlaying() {
    // Called after every start and stop, so each button reads Stop while its sound or preview
    // runs.
    playMusic_->setText(Text(player_->IsPlaying() ? text::kStopPlaying : text::kPlay));
    preview_->setText(Text(slidePreview_->IsRunning() ? text::kStopPlaying : text::kPreview));
}

void CSlideShowWindow::OnRemoveMusic() {
    std::vector<int> rows;
    for (QTreeWidgetItem* item : music_->selectedItems()) rows.push_back(music_->indexOfTopLevelItem(item));
    // Removes rows from the highest down, for the same reason as the photo removal.
    std::sort(rows.rbegin(), rows.rend());
    for (int r : rows) list_.RemoveMusic(size_t(r));
    Refill(photos_->SelectedRows());
}

void CSlideShowWindow::OnAutoSync() {
    std::string message;
    // The model's own message is shown only when syncing succeeded.
    const bool synced = list_.AutoSyncWithMusic(&message);
    Refill(photos_->SelectedRows());
    QMessageBox::information(this, "Lumivale", synced ? Q(message) : Text(text::kNotSynced));
}

void CSlideShowWindow::OnSaveProject() { SaveProject(); }

// Returns true only when the file was written. Only then does saved_ take the current list, which
// the close prompt relies on.
bool CSlideShowWindow::SaveProject() {
    CSettings& settings = context_.app.Settings();
    QString file = QFileDialog::getSaveFileName(this, Text(text::kSaveProject),
                                                Q(settings.Folder(FolderKind::PhotoShow)),
                                                Text(text::kFilterSlideShow) + " (*.qxs)", nullptr,
                                                QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return false;
    // Adds the .qxs extension when the chosen name is not already a project path.
    if (!CSlideShowProject::IsProjectPath(Path(file))) file += ".qxs";
    settings.Remember(FolderKind::PhotoShow, Path(QFileInfo(file).absolutePath()));
    CProjectProblem problem;
    if (!CSlideShowProject::Save(Path(file), list_, problem)) {
        QMessageBox::warning(this, "Lumivale", Q(ProjectProblemText(problem)));
        return false;
    }
    saved_ = list_;
    return true;
}

void CSlideShowWindow::OnLoadProject() {
    CSettings& settings = context_.app.Settings();
    const QString file = QFileDialog::getOpenFileName(this, Text(text::kLoadProject),
                                                      Q(settings.Folder(FolderKind::PhotoShow)),
                                                      Text(text::kFilterSlideShow) + " (*.qxs)", nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    settings.Remember(FolderKind::PhotoShow, Path(QFileInfo(file).absolutePath()));
    // Music lengths are probed from the files: on the worker.
    CSlideShowList loaded;
    CProjectProblem problem;
    CProgressDialog progress(this, Text(text::kPhotosProgressTitle));
    const bool ok = progress.Run([&](CProgress& p) { return CSlideShowProject::Load(Path(file), loaded, &p, problem); });
    if (!ok) {
        QMessageBox::warning(this, "Lumivale", Q(ProjectProblemText(problem)));
        return;
    }
    list_ = loaded;
    saved_ = loaded;
    for (size_t i = 0; i < list_.PhotoCount(); ++i) thumbnails_->Request(Q(list_.PhotoText(i, kColPath)));
    Refill();
    // Missing photos do not stop the load; they are reported once the list is shown.
    if (problem.missingPhotos > 0) QMessageBox::warning(this, "Lumivale", Q(ProjectPhotosMissingText(problem)));
}

void CSlideShowWindow::OnCreateDvd() {
    if (list_.PhotoCount() == 0) {
        QMessageBox::information(this, "Lumivale", Text(text::kNoPhotoInList));
        return;
    }
    slidePreview_->Stop();
    player_->Stop();
    ShowPlaying();
    // The build reads this copy taken before the build dialog opens, not list_ itself.
    const CSlideShowList list = list_;
    BuildDvd(this, context_, [&](const DvdChoices& choices, const std::string& folder, CVideoBuildUser& user,
                                 CProgress& progress) {
        CSlideShowBuild build(MakeDvdParams(choices), user, &progress);
        return build.Run(list, folder, choices.startTitle);
    });
}

void CSlideShowWindow::OnRowsMoved(const QList<int>& rows, int before) {
    std::vector<size_t> moved;
    for (int r : rows) moved.push_back(size_t(r));
    // A negative drop position is taken as 0. MovePhotos returns the index where the moved block
    // now starts.
    const size_t first = list_.MovePhotos(moved, size_t(std::max(0, before)));
    QList<int> select;
    // The moved rows are selected as one run. For example, three rows moved to start at 5 select
    // rows 5, 6 and 7.
    for (int i = 0; i < rows.size(); ++i) select << int(first) + i;
    Refill(select);
}

void CSlideShowWindow::OnThumbnailMade(const QString& path) {
    const QIcon icon(QPixmap::fromImage(thumbnails_->Thumbnail(path)));
    // Every row with that path gets the icon, so a photo listed twice gets it on both rows.
    for (int i = 0; i < photos_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = photos_->topLevelItem(i);
        if (item->text(kColPath) == path) item->setIcon(kColName, icon);
    }
}

void CSlideShowWindow::Refill(const QList<int>& select) {
    // Signals are blocked while rows are cleared and reselected, so selection changes do not fire
    // once per item; the status is refreshed once at the end.
    photos_->blockSignals(true);
    photos_->clear();
    QList<QTreeWidgetItem*> items;
    for (size_t i = 0; i < list_.PhotoCount(); ++i) {
        QStringList texts;
        for (int c = 0; c < kPhotoColumns; ++c) texts << Q(list_.PhotoText(i, c));
        // The model keeps the effects' ids; the list shows their names.
        texts[kColTransitionType] = EffectText(TransitionName(list_.TransitionType(i)));
        texts[kColPanZoomType] = EffectText(PanZoomName(list_.PanZoomType(i)));
        if (list_.HasNarration(i)) texts[kColNarration] = QFileInfo(texts[kColNarration]).fileName();
        auto* item = new QTreeWidgetItem(texts);
        item->setIcon(kColName, QIcon(QPixmap::fromImage(thumbnails_->Thumbnail(texts[kColPath]))));
        // Rows cannot be drop targets, so a drag lands between rows and never onto one.
        item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
        items << item;
    }
    photos_->addTopLevelItems(items);
    for (int r : select)
        if (r >= 0 && r < items.size()) items[r]->setSelected(true);
    if (!select.isEmpty() && select.front() >= 0 && select.front() < items.size())
        photos_->scrollToItem(items[select.front()]);
    photos_->blockSignals(false);

    // The music list is rebuilt in full, so any music selection is lost.
    music_->clear();
    for (size_t i = 0; i < list_.MusicCount(); ++i) {
        const auto& row = list_.Music(i);
        new QTreeWidgetItem(music_, {Q(row[kColMusicName]), Q(row[kColMusicDuration]), Q(row[kColMusicPath])});
    }
    RefreshStatus();
}

void CSlideShowWindow::RefreshStatus() {
    total_->setText(Q(list_.TotalStatusText()));
    current_->setText(Q(list_.CurrentPhotoText(CurrentRow())));
}

int CSlideShowWindow::CurrentRow() const {
    const QList<int> rows = photos_->SelectedRows();
    // Returns -1 when no row is selected; with several rows selected it returns the first.
    return rows.isEmpty() ? -1 : rows.front();
}

}  // namespace lumivale::gui
