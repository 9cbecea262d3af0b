#pragma once
// A list whose rows the user reorders by dragging (the slide show's photos,
// the video task's sources): rows dragged within it say where they were
// dropped, and files or folders dropped from outside are handed on; the
// window changes its own list and refills the view.

#include <QTreeWidget>

namespace lumivale::gui {

class CRowListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit CRowListView(QWidget* parent = nullptr);

    // The rows selected, in list order.
    QList<int> SelectedRows() const;

signals:
    // Rows dragged within the list to stand before row `before` (the row
    // count for the end).
    void RowsMoved(const QList<int>& rows, int before);
    // Files or folders dropped from outside.
    void FilesDropped(const QStringList& paths);
    // The Delete key was pressed on the list.
    void DeletePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The row a drop at `pos` (viewport coordinates) lands before.
    int DropRow(const QPoint& pos) const;
};

}  // namespace lumivale::gui
