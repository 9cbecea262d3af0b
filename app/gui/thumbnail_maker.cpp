/*
 * Makes the photo list's thumbnails on a pool limited to one thread. Request hands out a rising
 * ticket per path, records it in `pending_` and queues a decode. The decode posts its image back
 * to this object's thread, where the image is stored in `made_` and Made() is emitted only if the
 * path still holds that ticket. Forget clears both tables, so a late result is dropped and the
 * next Request decodes the file again. Thumbnail() returns the grey square until then.
 */
#include "app/gui/thumbnail_maker.h"

#include <QMetaObject>
#include <QPainter>
#include <algorithm>

#include "platform/image_reader.h"

namespace lumivale::gui {

namespace {
const QColor kGrey(0x80, 0x80, 0x80);

// The placeholder returned for paths not yet made, and also the background each thumbnail is drawn
// onto.
QImage Blank() {
    QImage image(kThumbnailSize, kThumbnailSize, QImage::Format_RGB32);
    image.fill(kGrey);
    return image;
}
}  // namespace

CThumbnailMaker::CThumbnailMaker(QObject* parent) : QObject(parent), blank_(Blank()) {
    // One thread: the UI thread keeps the other core, and thumbnails arrive
    // in the order the photos were listed.
    pool_.setMaxThreadCount(1);
}

// Removes queued decodes that have not started and waits for the one running before the tables and
// pool go away.
CThumbnailMaker::~CThumbnailMaker() {
    pool_.clear();
    pool_.waitForDone();
}

// Only the static Make runs on the pool thread. Both hashes are read and written only in the
// queued lambda on this object's thread, so the worker never touches them.
void CThumbnailMaker::Request(const QString& path) {
    if (made_.contains(path) || pending_.contains(path)) return;
    // Tickets start at 1 and only rise. After Forget then Request, the earlier result finds a
    // different ticket and is discarded.
    const quint64 ticket = ++nextTicket_;
    pending_.insert(path, ticket);
    pool_.start([this, path, ticket] {
        QImage image = Make(path);
        QMetaObject::invokeMethod(
            this,
            [this, path, ticket, image] {
                // value() gives 0 for a path no longer pending, and no ticket is 0, so a forgotten
                // path never matches.
                if (pending_.value(path) != ticket) return;  // forgotten meanwhile
                pending_.remove(path);
                made_.insert(path, image);
                emit Made(path);
            },
            Qt::QueuedConnection);
    });
}

void CThumbnailMaker::Forget(const QString& path) {
    made_.remove(path);
    pending_.remove(path);
}

QImage CThumbnailMaker::Thumbnail(const QString& path) const { return made_.value(path, blank_); }

// For a 640 x 480 photo the scale is min(0.125, 0.1667) = 0.125, giving 80 x 60 drawn at (0, 10).
// max(1, ...) keeps a very thin photo visible: 4000 x 10 gives a height of int(0.2 + 0.5) = 0,
// raised to 1.
QImage CThumbnailMaker::Make(const QString& path) {
    QImage square = Blank();
    RgbImage photo;
    if (!ReadImageFile(path.toStdString(), photo)) return square;
    // Fitted whole, keeping its shape.
    const double scale = std::min(double(kThumbnailSize) / photo.width, double(kThumbnailSize) / photo.height);
    const int w = std::max(1, int(photo.width * scale + 0.5)), h = std::max(1, int(photo.height * scale + 0.5));
    RgbImage small;
    if (!ResizeRgb(photo, w, h, small)) return square;
    // Wraps the buffer of `small` without copying; it is drawn while `small` is still alive.
    const QImage picture(small.rgb.data(), w, h, w * 3, QImage::Format_RGB888);
    QPainter painter(&square);
    painter.drawImage((kThumbnailSize - w) / 2, (kThumbnailSize - h) / 2, picture);
    return square;
}

}  // namespace lumivale::gui
