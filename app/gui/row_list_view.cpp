/*
 * A tree view used as a flat list that only reports user actions and never changes its own rows.
 * Dropped local files are emitted as paths, rows dragged inside the view are emitted with their
 * target position, and Delete is emitted when rows are selected.
 */
#include "app/gui/row_list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace lumivale::gui {

namespace {
// What a view puts on the clipboard when its own rows are dragged.
const char* const kRowsFormat = "application/x-qabstractitemmodeldatalist";

// URLs win, so data that carries both the row format and URLs counts as dropped files.
bool IsOwnRows(const QMimeData* data) { return data->hasFormat(kRowsFormat) && !data->hasUrls(); }
}  // namespace

CRowListView::CRowListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

QList<int> CRowListView::SelectedRows() const {
    QList<int> rows;
    for (QTreeWidgetItem* item : selectedItems()) rows << indexOfTopLevelItem(item);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CRowListView::keyPressEvent(QKeyEvent* event) {
    // Delete with nothing selected falls through to the base class.
    if (event->matches(QKeySequence::Delete) && !selectedItems().isEmpty()) {
        emit DeletePressed();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CRowListView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() || IsOwnRows(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CRowListView::dragMoveEvent(QDragMoveEvent* event) {
    // The base class draws the drop indicator; the decision is ours.
    QTreeWidget::dragMoveEvent(event);
    if (event->mimeData()->hasUrls() || IsOwnRows(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CRowListView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    // Only local files are kept; the drop is accepted even when none remain, and then nothing is
    // emitted.
    if (data->hasUrls()) {
        QStringList paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) paths << url.toLocalFile();
        event->acceptProposedAction();
        if (!paths.isEmpty()) emit FilesDropped(paths);
        return;
    }
    if (!IsOwnRows(data)) {
        event->ignore();
        return;
    }
    // The moved rows are taken from the current selection, which is what the view dragged.
    const QList<int> rows = SelectedRows();
    const int before = DropRow(event->position().toPoint());
    // The view itself moves nothing: the window moves the rows of its list
    // and refills the view.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!rows.isEmpty()) emit RowsMoved(rows, before);
}

// A point in the lower half of row 2 gives 3, the upper half gives 2, and a point below all the
// rows gives the row count.
int CRowListView::DropRow(const QPoint& pos) const {
    QTreeWidgetItem* item = itemAt(pos);
    if (!item) return topLevelItemCount();
    const int row = indexOfTopLevelItem(item);
    const QRect r = visualItemRect(item);
    return pos.y() >= r.center().y() ? row + 1 : row;
}

}  // namespace lumivale::gui
