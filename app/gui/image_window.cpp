/*
 * Reads a DVD video folder into a UDF disc image as soon as the folder is chosen, shows the
 * image's size, and writes it to an .iso file on request. UseFolder is the one place a folder
 * becomes the image: the constructor calls it quietly on the DVD folder in force, Browse calls it
 * with warnings, and Create calls it again just before writing. The write runs behind a progress
 * dialog while the shared job gate is held, and a message box reports its outcome.
 */
#include "app/gui/image_window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/gui_context.h"
#include "app/gui/gui_text.h"
#include "app/gui/progress_dialog.h"
#include "app/shell/lumi_app.h"
#include "authoring/folder_image.h"
#include "discimage/disc_image_writer.h"
#include "discimage/udf_disc.h"

namespace lumivale::gui {

CImageWindow::CImageWindow(CGuiContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context) {
    setWindowTitle(Text(text::kIsoWindowTitle));
    setObjectName("imageWindow");
    // The main window creates this window with new, so it is freed on close, and disc_ goes with
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    folder_ = new QLineEdit(Q(context.app.DvdFolder()), this);
    folder_->setObjectName("imageFolder");
    folder_->setReadOnly(true);
    auto* browse = new QPushButton("...", this);
    browse->setObjectName("browse");
    // The default disc label. UseFolder reads whatever this field holds at that moment, so an
    // edited label takes effect at the next UseFolder.
    label_ = new QLineEdit("DVD_VIDEO", this);
    label_->setObjectName("imageLabel");
    size_ = new QLabel(this);
    size_->setObjectName("imageSize");
    create_ = new QPushButton(Text(text::kIsoCreateButton), this);
    create_->setObjectName("createImage");
    // Stays off until a folder has been read into an image of at least one sector.
    create_->setEnabled(false);
    auto* exit = new QPushButton(Text(text::kExit), this);
    exit->setObjectName("exit");

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(Text(text::kDvdVideoFolder), folderRow);
    form->addRow(Text(text::kDiscLabel), label_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(create_);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(size_);
    layout->addLayout(buttons);
    resize(560, 180);

    connect(browse, &QPushButton::clicked, this, &CImageWindow::OnBrowse);
    connect(create_, &QPushButton::clicked, this, &CImageWindow::OnCreate);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // The DVD video folder shown is ready to write when it holds a DVD.
    UseFolder(folder_->text(), true);
}

CImageWindow::~CImageWindow() = default;

void CImageWindow::OnBrowse() {
    // A cancelled dialog returns an empty string, which keeps the current image as it is.
    const QString chosen = QFileDialog::getExistingDirectory(this, Text(text::kIsoSelectFolder), folder_->text(),
                                                             QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty()) UseFolder(chosen, false);
}

bool CImageWindow::UseFolder(const QString& folder, bool quiet) {
    // A fresh image is built each time, so a refused folder leaves the previous disc_, chosen_ and
    // the shown fields untouched.
    auto disc = std::make_unique<UDF_Disc>();
    std::string videoTs, detail;
    // BuildFolderImage sets videoTs, which becomes the folder shown, and detail, which explains an
    // unusable folder.
    switch (BuildFolderImage(Path(folder), Path(label_->text()), *disc, videoTs, detail)) {
        case EFolderImage::kOk:
            break;
        case EFolderImage::kNotDvdFolder:
            if (!quiet) QMessageBox::warning(this, "Lumivale", Text(text::kIsoNotDvdFolder));
            return false;
        case EFolderImage::kUnusable:
            if (!quiet) QMessageBox::warning(this, "Lumivale", Q(FormatText(text::kIsoFolderUnusable, detail)));
            return false;
    }
    // chosen_ keeps the folder as picked, while the field shows videoTs; OnCreate reads chosen_
    // again, not the field.
    chosen_ = folder;
    folder_->setText(Q(videoTs));
    size_->setText(Q(DataSizeText(disc->SectorCount())));
    // An image of zero sectors leaves Create disabled.
    create_->setEnabled(disc->SectorCount() > 0);
    disc_ = std::move(disc);
    return true;
}

void CImageWindow::OnCreate() {
    // Read again: the label may have been edited, the folder rebuilt.
    if (chosen_.isEmpty() || !UseFolder(chosen_, false)) return;
    CSettings& settings = context_.app.Settings();
    QFileDialog dialog(this, Text(text::kIsoCreateButton), Q(settings.Folder(FolderKind::Iso)),
                       Text(text::kIsoFileFilter) + " (*.iso)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("iso");
    // A cancelled save dialog ends here, before anything is remembered or the gate is taken.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    // The .iso folder is remembered before the gate check, so it is kept even when another job
    // refuses the write.
    settings.Remember(FolderKind::Iso, Path(QFileInfo(path).absolutePath()));
    // Taken only after all dialogs have closed and left after Run returns whatever the outcome, so
    // a failed or cancelled write frees the gate for the next job.
    if (!context_.gate.TryEnter()) {
        QMessageBox::information(this, "Lumivale", Text(text::kAnotherJobRunning));
        return;
    }
    CProgressDialog progress(this, Text(text::kIsoProgressTitle));
    SImageWriteResult result;
    // result is captured by reference and read only after Run has returned.
    progress.Run([&](CProgress& p) {
        p.SetCaption(GetText(text::kIsoWriting) + Path(path));
        result = WriteDiscImage(*disc_, Path(path), p);
        return result.status == EImageWrite::kDone;
    });
    context_.gate.Leave();
    switch (result.status) {
        case EImageWrite::kDone:
            QMessageBox::information(this, "Lumivale", Text(text::kIsoDone));
            break;
        case EImageWrite::kCancelled:
            QMessageBox::information(this, "Lumivale", Text(text::kIsoCancelled));
            break;
        case EImageWrite::kCreateFailed:
            QMessageBox::warning(this, "Lumivale", Text(text::kIsoCreateFailed) + " (" + Q(result.detail) + ")");
            break;
        // Prefers the disc's own error text and falls back to the writer's detail when the disc
        // recorded none.
        case EImageWrite::kReadFailed:
            QMessageBox::warning(this, "Lumivale",
                                 Q(FormatText(text::kIsoReadFailed,
                                              disc_->LastError().empty() ? result.detail : disc_->LastError())));
            break;
        case EImageWrite::kWriteFailed:
            QMessageBox::warning(this, "Lumivale", Q(FormatText(text::kIsoWriteFailed, result.detail)));
            break;
        case EImageWrite::kBusy:
            QMessageBox::warning(this, "Lumivale", Q(FormatText(text::kIsoBusy, result.detail)));
            break;
    }
}

}  // namespace lumivale::gui
