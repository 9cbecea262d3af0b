/*
 * Holds the DVD's sources in `job_` and mirrors them in two widgets: the six-column source list
 * and the subtitle list. Every change to `job_` is followed by Refill. Refill rebuilds both
 * widgets, restores the selection, and recomputes the total time, disc fill and rate warning by
 * running PlanDisc over the app's current DVD choices. Sources come in through AddSource, whether
 * from the file dialog, a drop on the window or a drop on the list. Both kinds of move build a
 * fresh job through Reorder. Create DVD takes the shared gate, copies the job and choices, runs
 * CVideoBuild inside the progress dialog, and may then open the burn window.
 */
#include "app/gui/video_task_window.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/gui_build_user.h"
#include "app/gui/gui_context.h"
#include "app/gui/gui_text.h"
#include "app/gui/dvd_settings_panel.h"
#include "app/gui/progress_dialog.h"
#include "app/gui/row_list_view.h"
#include "app/gui/source_range_dialog.h"
#include "app/shell/lumi_app.h"
#include "app/shell/system_report.h"
#include "authoring/disc_plan.h"
#include "authoring/dvd_choices.h"
#include "authoring/video_build.h"
#include "subtitle/subtitle_track.h"

namespace lumivale::gui {

namespace {
// The caption the subtitle offer has always had.
const char* const kSubtitleOfferCaption = "Lumivale 4.50";

// Empty while the source's width is unknown (0 or less); otherwise, for example, "720x576".
QString SizeText(const JobEntry& e) { return e.width > 0 ? QString("%1x%2").arg(e.width).arg(e.height) : QString(); }

QPushButton* Button(QWidget* parent, int textId, const char* name) {
    auto* b = new QPushButton(Text(textId), parent);
    b->setObjectName(name);
    return b;
}

// The sound the disc gets from a source: AC-3 passes through, any other
// sound is coded as the settings say.
QString DiscAudioText(JobAudio audio, const DvdChoices& choices) {
    // With choices.audio set to "mp2", a PCM source shows the MPEG audio text. With any other
    // setting it keeps its PCM label. Sources with neither AC-3 nor PCM sound show the no-audio
    // text.
    switch (audio) {
    case JobAudio::Ac3: return JobAudioText(audio);
    case JobAudio::Pcm: return choices.audio == "mp2" ? Text(text::kAudioMpeg) : QString(JobAudioText(audio));
    default: return Text(text::kProbeNoAudio);
    }
}

// The job with its entries in `order`; each keeps its range, subtitle file
// and menu name.
CVideoJob Reordered(const CVideoJob& job, const std::vector<size_t>& order) {
    // Builds a fresh job instead of permuting in place. Each copied entry gets its start and end
    // applied with SetRange at its new index right after Add. An index listed twice would be added
    // twice, so callers pass each index once.
    CVideoJob out;
    for (size_t i : order) {
        const JobEntry& e = job.Entries()[i];
        out.Add(e);
        out.SetRange(out.Entries().size() - 1, e.startSeconds, e.endSeconds);
    }
    return out;
}
}  // namespace

CVideoTaskWindow::CVideoTaskWindow(CGuiContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context) {
    setWindowTitle(Text(text::kVideoTaskTitle));
    setObjectName("videoTaskWindow");
    setAcceptDrops(true);
    // The window is deleted when closed, by its Close button or by the title bar alike.
    setAttribute(Qt::WA_DeleteOnClose);

    list_ = new CRowListView(this);
    list_->setObjectName("mediaList");
    list_->setHeaderLabels({Text(text::kColumnFileName), Text(text::kColumnDuration), Text(text::kColumnAudioType),
                            Text(text::kColumnStart), Text(text::kColumnEnd), Text(text::kColumnSize)});
    // Only the file-name column stretches, so the time, audio and size columns keep their widths
    // when the window is resized.
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    subtitles_ = new QListWidget(this);
    subtitles_->setObjectName("subtitleList");
    subtitles_->setMaximumHeight(90);
    total_ = new QLabel(this);
    total_->setObjectName("totalTime");
    fill_ = new QLabel(this);
    fill_->setObjectName("discFill");
    rateWarning_ = new QLabel(this);
    rateWarning_->setObjectName("rateWarning");
    rateWarning_->setWordWrap(true);
    rateWarning_->setStyleSheet("color: #b42318");

    auto* addMedia = Button(this, text::kAddMedia, "addMedia");
    auto* setRange = Button(this, text::kSetSourceRange, "setRange");
    auto* play = Button(this, text::kPlay, "play");
    auto* remove = Button(this, text::kRemoveMedia, "removeMedia");
    auto* moveUp = Button(this, text::kMoveUp, "moveUp");
    auto* moveDown = Button(this, text::kMoveDown, "moveDown");
    auto* addSubtitles = Button(this, text::kAddSubtitles, "addSubtitles");
    auto* removeSubtitles = Button(this, text::kRemoveSubtitles, "removeSubtitles");
    createDvd_ = Button(this, text::kCreateDvd, "createDvd");
    auto* close = Button(this, text::kClose, "close");

    auto* mediaButtons = new QHBoxLayout;
    for (QPushButton* b : {addMedia, setRange, play, remove, moveUp, moveDown}) mediaButtons->addWidget(b);
    mediaButtons->addStretch();
    auto* subtitleButtons = new QHBoxLayout;
    subtitleButtons->addWidget(addSubtitles);
    subtitleButtons->addWidget(removeSubtitles);
    subtitleButtons->addStretch();
    auto* bottom = new QHBoxLayout;
    auto* figures = new QVBoxLayout;
    figures->addWidget(total_);
    figures->addWidget(fill_);
    figures->addWidget(rateWarning_);
    bottom->addLayout(figures, 1);
    bottom->addStretch();
    bottom->addWidget(createDvd_);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(mediaButtons);
    layout->addWidget(new QLabel(Text(text::kColumnSubtitle), this));
    layout->addWidget(subtitles_);
    layout->addLayout(subtitleButtons);
    layout->addLayout(bottom);
    resize(820, 480);

    connect(addMedia, &QPushButton::clicked, this, &CVideoTaskWindow::OnAddMedia);
    connect(setRange, &QPushButton::clicked, this, &CVideoTaskWindow::OnSetRange);
    connect(play, &QPushButton::clicked, this, &CVideoTaskWindow::OnPlay);
    connect(remove, &QPushButton::clicked, this, &CVideoTaskWindow::OnRemoveMedia);
    // The Delete key removes the selected sources just like the Remove button.
    connect(list_, &CRowListView::DeletePressed, this, &CVideoTaskWindow::OnRemoveMedia);
    connect(moveUp, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(moveDown, &QPushButton::clicked, this, [this] { OnMove(+1); });
    connect(list_, &CRowListView::RowsMoved, this, &CVideoTaskWindow::OnRowsMoved);
    // Drops onto the list itself are handled like drops on the window: each folder is expanded to
    // the media found in it, and each file goes through AddSource.
    connect(list_, &CRowListView::FilesDropped, this, [this](const QStringList& paths) {
        for (const QString& path : paths) {
            if (QFileInfo(path).isDir())
                for (const std::string& found : FindMediaInFolder(Path(path))) AddSource(Q(found));
            else
                AddSource(path);
        }
    });
    // The plan follows the DVD settings wherever they are changed.
    if (parent)
        for (auto* panel : parent->findChildren<CDvdSettingsPanel*>())
            connect(panel, &CDvdSettingsPanel::Changed, this, [this] { Refill(); });
    connect(addSubtitles, &QPushButton::clicked, this, &CVideoTaskWindow::OnAddSubtitles);
    connect(removeSubtitles, &QPushButton::clicked, this, &CVideoTaskWindow::OnRemoveSubtitles);
    connect(createDvd_, &QPushButton::clicked, this, &CVideoTaskWindow::OnCreateDvd);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The first fill, with an empty job, sets the total-time label, clears the fill text, hides
    // the warning and disables Create DVD.
    Refill();
}

// The entry limit and a refusal from job_.Add end quietly with false; a failed probe shows the
// probe's message. Only the new entry's index is needed, and it is the last one. The subtitle
// offer covers non-slide-show sources with a file found beside them. If UseSubtitle then refuses
// that file, the source still stays added.
bool CVideoTaskWindow::AddSource(const QString& path) {
    if (job_.Entries().size() >= size_t(kMaxJobEntries)) return false;
    JobEntry entry;
    std::string message;
    if (!ProbeJobEntry(Path(path), entry, message)) {
        QMessageBox::warning(this, "Lumivale", Q(message));
        return false;
    }
    if (!job_.Add(entry)) return false;
    if (!entry.slideShow) ReportOpenedVideo(entry.path);
    const size_t index = job_.Entries().size() - 1;
    // A subtitle file beside the source is offered once, when it is added.
    const std::string subtitle = entry.slideShow ? std::string() : FindSubtitleBeside(entry.path);
    if (!subtitle.empty() &&
        QMessageBox::question(this, kSubtitleOfferCaption, Text(text::kSubtitleFound), QMessageBox::Yes | QMessageBox::No) ==
            QMessageBox::Yes)
        UseSubtitle(index, subtitle);
    Refill();
    return true;
}

// Only drags that carry URLs are accepted; URLs that are not local files are skipped at the drop.
void CVideoTaskWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Each path is added on its own, so one refused source does not stop the rest of the drop.
void CVideoTaskWindow::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir()) {
            for (const std::string& found : FindMediaInFolder(Path(path))) AddSource(Q(found));
        } else {
            AddSource(path);
        }
    }
    event->acceptProposedAction();
}

// The media folder remembered for next time is the folder of the first file chosen.
void CVideoTaskWindow::OnAddMedia() {
    CSettings& settings = context_.app.Settings();
    const QString filters =
        Text(text::kFilterAllMedia) +
        " (*.avi *.asf *.wmv *.mpg *.m2v *.m1v *.mpv *.rm *.rmvb *.mov *.mpeg *.vob *.avs *.dat *.mp3 *.wav *.ra "
        "*.rmj *.rmx *.wma *.mp2 *.mpa *.ogg *.ogm *.snd *.au *.aiff *.aif *.jpg *.bmp *.qxs VIDEO_TS.IFO "
        "VTS_*.IFO *.dvr-ms *.mp4 *.m4v *.mkv *.webm *.mts *.m2ts *.ts *.dv *.flv *.3gp);;" +
        Text(text::kFilterVideo) + " (*.avi *.asf *.wmv *.mpg *.mpeg *.m2v *.mov *.mp4 *.m4v *.mkv *.webm *.mts "
                                   "*.m2ts *.ts *.dv *.rm *.rmvb *.flv *.3gp *.dat);;" +
        Text(text::kFilterDvdVideo) + " (VIDEO_TS.IFO VTS_*.IFO *.vob);;" + Text(text::kFilterSlideShow) +
        " (*.qxs);;" + Text(text::kFilterAudio) + " (*.mp3 *.wav *.wma *.mp2 *.mpa *.ogg *.aiff *.aif *.au *.snd);;" +
        Text(text::kFilterPictures) + " (*.jpg *.jpeg *.bmp *.png *.tif *.tiff *.gif);;" + Text(text::kFilterAll) +
        " (*)";
    const QStringList files = QFileDialog::getOpenFileNames(
        this, Text(text::kAddMedia), Q(settings.Folder(FolderKind::Media)), filters, nullptr,
        QFileDialog::DontUseNativeDialog);
    if (files.isEmpty()) return;
    settings.Remember(FolderKind::Media, Path(QFileInfo(files.front()).absolutePath()));
    for (const QString& f : files) AddSource(f);
}

// The dialog starts in the folder of the current source. A chosen file still has to pass
// UseSubtitle's check before it is attached.
void CVideoTaskWindow::OnAddSubtitles() {
    const int row = SelectedRow();
    if (row < 0) {
        QMessageBox::information(this, "Lumivale", Text(text::kSelectSourceFirst));
        return;
    }
    const QString file = QFileDialog::getOpenFileName(
        this, Text(text::kAddSubtitles), QFileInfo(Q(job_.Entries()[size_t(row)].path)).absolutePath(),
        Text(text::kFilterSubtitles) + " (*.srt *.sub *.srt.txt)", nullptr, QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    UseSubtitle(size_t(row), Path(file));
    Refill();
}

// The check uses the TV standard chosen at this moment ("ntsc" or anything else). A refused file
// leaves the entry's subtitle as it was.
void CVideoTaskWindow::UseSubtitle(size_t index, const std::string& path) {
    // A file the build could not draw is refused now, with the reason.
    std::string why;
    if (!SubtitleUsable(path, context_.app.Choices().tv == "ntsc", why)) {
        QMessageBox::warning(this, "Lumivale", Q(why));
        return;
    }
    job_.SetSubtitle(index, path);
}

// Each subtitle item carries its source's index in Qt::UserRole, set by Refill. Every change to
// the job refills the list, so those indices match `job_`. An empty path detaches the file.
void CVideoTaskWindow::OnRemoveSubtitles() {
    for (QListWidgetItem* item : subtitles_->selectedItems())
        job_.SetSubtitle(size_t(item->data(Qt::UserRole).toInt()), std::string());
    Refill();
}

// The dialog opens on the source's length and its current range. Because the dialog refuses an end
// at or before the start, SetRange only receives end > start.
void CVideoTaskWindow::OnSetRange() {
    const int row = SelectedRow();
    if (row < 0) {
        QMessageBox::information(this, "Lumivale", Text(text::kSelectSourceFirst));
        return;
    }
    const JobEntry& e = job_.Entries()[size_t(row)];
    CSourceRangeDialog dialog(this, Q(e.path), e.durationSeconds, e.startSeconds, e.endSeconds);
    if (dialog.exec() != QDialog::Accepted) return;
    job_.SetRange(size_t(row), dialog.StartSeconds(), dialog.EndSeconds());
    Refill();
}

// The selected source is handed to the desktop's default handler for its file type; nothing
// happens with no current row.
void CVideoTaskWindow::OnPlay() {
    const int row = SelectedRow();
    if (row >= 0) QDesktopServices::openUrl(QUrl::fromLocalFile(Q(job_.Entries()[size_t(row)].path)));
}

// Removes from the highest index down, so earlier removals do not shift later ones. With rows 1
// and 3 selected, 3 goes first and then 1.
void CVideoTaskWindow::OnRemoveMedia() {
    std::vector<int> rows;
    for (QTreeWidgetItem* item : list_->selectedItems()) rows.push_back(list_->indexOfTopLevelItem(item));
    std::sort(rows.rbegin(), rows.rend());
    for (int r : rows) job_.Remove(size_t(r));
    Refill();
}

// Works on a permutation `order` and a selection mask `chosen` that are swapped together, then
// hands both to Reorder.
void CVideoTaskWindow::OnMove(int step) {
    const QList<int> rows = list_->SelectedRows();
    const int n = int(job_.Entries().size());
    if (rows.isEmpty()) return;
    std::vector<size_t> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = size_t(i);
    std::vector<char> chosen(size_t(n), 0);
    for (int r : rows) chosen[size_t(r)] = 1;
    // Each selected row swaps with the unselected neighbour in the
    // direction of the move; a block at the end of the list stays.
    QList<int> select;
    // With n = 5 and rows {1, 2} moving up: at i = 1 the swap gives order [1,0,2,3,4]; at i = 2 it
    // gives [1,2,0,3,4]. The new selection is {0, 1}. A block already starting at row 0 finds no
    // unselected neighbour above it and stays.
    if (step < 0) {
        for (int i = 1; i < n; ++i)
            if (chosen[size_t(i)] && !chosen[size_t(i - 1)]) {
                std::swap(order[size_t(i)], order[size_t(i - 1)]);
                std::swap(chosen[size_t(i)], chosen[size_t(i - 1)]);
            }
    } else {
        // Moving down walks from the end, so a selected block shifts one row as a whole rather
        // than one row at a time from its top.
        for (int i = n - 2; i >= 0; --i)
            if (chosen[size_t(i)] && !chosen[size_t(i + 1)]) {
                std::swap(order[size_t(i)], order[size_t(i + 1)]);
                std::swap(chosen[size_t(i)], chosen[size_t(i + 1)]);
            }
    }
    // The selection is read from the mask at the rows' new positions, so the moved sources stay
    // selected.
    for (int i = 0; i < n; ++i)
        if (chosen[size_t(i)]) select << i;
    Reorder(order, select);
}

// The dragged rows are taken out and inserted as one block, in their old order, in front of old
// row `before`. With n = 4, rows {0} and before = 3, this gives order [1,2,0,3] and selects row 2.
// Rows outside the list are ignored, and a `before` outside the list puts the block at the end.
void CVideoTaskWindow::OnRowsMoved(const QList<int>& rows, int before) {
    const size_t n = job_.Entries().size();
    std::vector<bool> moved(n, false);
    for (int r : rows)
        if (r >= 0 && size_t(r) < n) moved[size_t(r)] = true;
    std::vector<size_t> order;
    QList<int> select;
    auto putMoved = [&] {
        for (size_t i = 0; i < n; ++i)
            if (moved[i]) {
                select << int(order.size());
                order.push_back(i);
            }
    };
    for (size_t i = 0; i < n; ++i) {
        if (int(i) == before) putMoved();
        if (!moved[i]) order.push_back(i);
    }
    if (before < 0 || size_t(before) >= n) putMoved();
    Reorder(order, select);
}

// Replaces the whole job and then refills with the moved rows selected.
void CVideoTaskWindow::Reorder(const std::vector<size_t>& order, const QList<int>& select) {
    job_ = Reordered(job_, order);
    Refill(select);
}

// An empty job gives no warning. Otherwise the plan is made from the current choices, and a rate
// of 3500000 bits is shown as 3.5.
QString CVideoTaskWindow::RateWarning() const {
    if (job_.Entries().empty()) return {};
    const DiscPlan plan = PlanDisc(MakeDvdParams(context_.app.Choices()), job_);
    const double mbits = plan.videoBitRate / 1e6;
    switch (plan.look) {
    case PlannedLook::TooLowForFullResolution: return Q(FormatText(text::kLowBitRateHalf, mbits));
    case PlannedLook::TooLowForAnyResolution: return Q(FormatText(text::kLowBitRate, mbits));
    default: return {};
    }
}

// The question is asked only when there is a warning and the planned rate still reaches
// kMinVideoBitRate. Below that, the build runs and reports the problem itself.
void CVideoTaskWindow::OnCreateDvd() {
    if (job_.Entries().empty()) return;
    // Asked before anything is touched; a rate the build refuses outright is
    // left to the build's own message.
    const QString warning = RateWarning();
    if (!warning.isEmpty() &&
        PlanDisc(MakeDvdParams(context_.app.Choices()), job_).videoBitRate >= kMinVideoBitRate &&
        QMessageBox::warning(this, "Lumivale", Text(text::kBuildAnyway, warning), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes)
        return;
    // The gate lets one build run at a time. It is left once Run returns, whether the build was
    // made, failed or was cancelled.
    if (!context_.gate.TryEnter()) {
        QMessageBox::information(this, "Lumivale", Text(text::kAnotherJobRunning));
        return;
    }
    const DvdChoices choices = context_.app.Choices();
    const std::string folder = context_.app.DvdFolder();
    setEnabled(false);
    CProgressDialog progress(this, Text(text::kCreatingDvd));
    CGuiBuildUser user(&progress);
    // The worker reads copies of the job and choices taken here, not `job_` or the app's settings.
    const CVideoJob job = job_;
    const bool made = progress.Run([&](CProgress& p) {
        CVideoBuild run(MakeDvdParams(choices), user, &p);
        return run.Run(job, folder, choices.startTitle);
    });
    setEnabled(true);
    context_.gate.Leave();
    // The burn window is offered only after a finished, uncancelled build, and only when a way to
    // open it is set.
    if (made && !progress.WasCancelled() && AskBurnNow(this, context_) && context_.openBurnWindow)
        context_.openBurnWindow(Q(folder));
}

// The current row is read before the list is cleared. Given rows are selected, and the first of
// them becomes current without changing that selection. Otherwise the current row is restored by
// index, so after a removal it can land on a different source.
void CVideoTaskWindow::Refill(const QList<int>& select) {
    const int keep = SelectedRow();
    list_->clear();
    subtitles_->clear();
    const DvdChoices& choices = context_.app.Choices();
    const auto& entries = job_.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const JobEntry& e = entries[i];
        auto* item = new QTreeWidgetItem(list_, {Q(e.path), Q(FormatHms(e.durationSeconds)),
                                                 DiscAudioText(e.audio, choices), Q(FormatHms(e.startSeconds)),
                                                 Q(FormatHms(e.endSeconds)), SizeText(e)});
        // Rows are dropped between rows, never onto one.
        item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
        // The item shows "subtitle path  (source file name)" and stores the source's index for
        // removal.
        if (!e.subtitle.empty()) {
            auto* sub = new QListWidgetItem(QString("%1  (%2)").arg(Q(e.subtitle), QFileInfo(Q(e.path)).fileName()),
                                            subtitles_);
            sub->setData(Qt::UserRole, int(i));
        }
    }
    if (!select.isEmpty()) {
        for (int r : select)
            if (r >= 0 && r < list_->topLevelItemCount()) list_->topLevelItem(r)->setSelected(true);
        if (select.front() >= 0 && select.front() < list_->topLevelItemCount())
            list_->setCurrentItem(list_->topLevelItem(select.front()), 0, QItemSelectionModel::NoUpdate);
    } else if (keep >= 0 && keep < list_->topLevelItemCount()) {
        list_->setCurrentItem(list_->topLevelItem(keep));
    }
    total_->setText(Text(text::kTotalDvdTime, Q(FormatHms(job_.TotalSeconds()))));
    if (entries.empty()) {
        fill_->clear();
    } else {
        // The fill percentage and rate come from the same plan the build would use with the
        // current choices.
        const DiscPlan plan = PlanDisc(MakeDvdParams(context_.app.Choices()), job_);
        fill_->setText(Q(FormatText(text::kDiscFill, plan.fillPercent, plan.videoBitRate / 1e6)));
    }
    rateWarning_->setText(RateWarning());
    rateWarning_->setVisible(!rateWarning_->text().isEmpty());
    createDvd_->setEnabled(!entries.empty());
}

// Uses the current item, not the selection; it returns -1 when no row is current.
int CVideoTaskWindow::SelectedRow() const {
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

}  // namespace lumivale::gui
