#pragma once
// The photo list of the slide-show window: rows dragged within it say where
// they were dropped, and photos or folders dropped from outside are handed
// on; the window changes its lists and refills the view.

#include <QTreeWidget>

namespace lumivale::gui {

class CPhotoListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit CPhotoListView(QWidget* parent = nullptr);

    // The rows selected, in list order.
    QList<int> SelectedRows() const;

signals:
    // Rows dragged within the list to stand before row `before` (the row
    // count for the end).
    void RowsMoved(const QList<int>& rows, int before);
    // Files or folders dropped from outside.
    void FilesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The row a drop at `pos` (viewport coordinates) lands before.
    int DropRow(const QPoint& pos) const;
};

}  // namespace lumivale::gui
