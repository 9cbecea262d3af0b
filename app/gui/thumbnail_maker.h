#pragma once
// The 80 x 80 thumbnails of the photo list, made on a thread of their own:
// a request returns at once, and Made() comes on the UI thread when the
// photo has been decoded. Thumbnails are kept by path, so a photo listed
// twice is decoded once.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QThreadPool>

namespace lumivale::gui {

inline constexpr int kThumbnailSize = 80;

class CThumbnailMaker : public QObject {
    Q_OBJECT
public:
    explicit CThumbnailMaker(QObject* parent = nullptr);
    ~CThumbnailMaker() override;

    // Asks for the thumbnail of `path` unless it is made or on its way.
    void Request(const QString& path);
    // Drops what is kept of `path` (the file was written anew).
    void Forget(const QString& path);
    // The thumbnail of `path`, or the empty grey square until it is made.
    QImage Thumbnail(const QString& path) const;
    bool IsMade(const QString& path) const { return made_.contains(path); }
    int Pending() const { return int(pending_.size()); }

    // The photo fitted into a grey (808080) 80 x 80 square; only the grey
    // square when the photo cannot be decoded.
    static QImage Make(const QString& path);

signals:
    void Made(const QString& path);

private:
    QThreadPool pool_;
    QHash<QString, QImage> made_;
    // Each request's ticket: a result that comes back for a forgotten request is dropped.
    QHash<QString, quint64> pending_;
    quint64 nextTicket_ = 0;
    QImage blank_;
};

}  // namespace lumivale::gui
