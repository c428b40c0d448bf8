/*
 * A tree widget that runs its own drag and drop of topic rows instead of letting QTreeWidget move
 * items. startDrag records the dragged id in FDragId and starts a move drag. dragMoveEvent asks
 * DropAt whether the row under the pointer is allowed and which zone it is in, then stores the
 * target and mode for paintEvent to draw. dropEvent tells Qt to ignore the action and emits
 * topicDropped with the mode cast to int. FDragId is only set while exec runs, so only drags
 * started in this widget can succeed.
 */
#include "app/mainwindow/uTopicTree.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

namespace tw {

namespace {
// Only marks the drag as ours; the drop reads FDragId, not this payload.
const char kDragFormat[] = "application/x-tomewise-topic";
}

TTopicTreeWidget::TTopicTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setAccessibleName(tr("Topics"));
    setAccessibleDescription(tr("The project's topics; drag a topic to move it"));
}

std::string TTopicTreeWidget::IdOf(const QTreeWidgetItem* item) {
    // A null item gives an empty id, which DropAt and the window treat as no topic.
    return item ? item->data(0, kIdRole).toString().toStdString() : std::string();
}

bool TTopicTreeWidget::DropAt(const QPoint& position, const std::string& draggedId,
                              std::string& targetId, TDropMode& mode) const {
    QTreeWidgetItem* target = itemAt(position);
    if (!target || draggedId.empty()) return false;
    targetId = IdOf(target);
    // An unset CanDrop refuses every drop.
    if (!CanDrop || !CanDrop(draggedId, targetId)) return false;
    QRect rect = visualItemRect(target);
    // Example: a row with top 40 and height 30, and a pointer at y 48, gives offset 8, which is
    // under 10, so the drop goes before the row.
    mode = DropZone(position.y() - rect.top(), rect.height());
    return true;
}

void TTopicTreeWidget::startDrag(Qt::DropActions) {
    QTreeWidgetItem* item = currentItem();
    if (!item) return;
    FDragId = IdOf(item);
    auto* mime = new QMimeData;
    mime->setData(kDragFormat, QByteArray::fromStdString(FDragId));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec blocks in a nested event loop until drop or cancel, and the drag events read FDragId
    // meanwhile, so it is cleared only afterwards.
    drag->exec(Qt::MoveAction);
    FDragId.clear();
    ClearDropMark();
}

void TTopicTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
    // Foreign drags are ignored here, so later handlers can rely on FDragId.
    if (event->source() == this && event->mimeData()->hasFormat(kDragFormat))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTopicTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    std::string targetId;
    TDropMode mode;
    if (event->source() != this || !DropAt(event->position().toPoint(), FDragId, targetId, mode)) {
        ClearDropMark();
        event->ignore();
        return;
    }
    // DropAt returns only the id, so the item is looked up again for painting.
    FDropTarget = itemAt(event->position().toPoint());
    FDropMode = mode;
    viewport()->update();
    event->acceptProposedAction();
}

void TTopicTreeWidget::dragLeaveEvent(QDragLeaveEvent* event) {
    ClearDropMark();
    QTreeWidget::dragLeaveEvent(event);
}

void TTopicTreeWidget::dropEvent(QDropEvent* event) {
    std::string targetId;
    TDropMode mode;
    bool ok =
        event->source() == this && DropAt(event->position().toPoint(), FDragId, targetId, mode);
    std::string draggedId = FDragId;
    ClearDropMark();
    // Never let QTreeWidget move the items itself: the window moves the topic and rebuilds.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (ok)
        emit topicDropped(QString::fromStdString(draggedId), QString::fromStdString(targetId),
                          static_cast<int>(mode));
}

void TTopicTreeWidget::keyPressEvent(QKeyEvent* event) {
    // Delete typed while renaming in place goes to the line editor, not to topic removal.
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        emit deleteRequested();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TTopicTreeWidget::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    if (!FDropTarget) return;
    QPainter painter(viewport());
    QRect rect = visualItemRect(FDropTarget);
    painter.setPen(QPen(palette().highlight().color(), 2));
    if (FDropMode == TDropMode::dmChild)
        painter.drawRect(rect.adjusted(1, 1, -1, -1));
    else {
        // Before draws one pixel inside the row's top and after draws at its bottom; either line
        // runs to the viewport's right edge.
        int y = FDropMode == TDropMode::dmBefore ? rect.top() + 1 : rect.bottom();
        painter.drawLine(rect.left(), y, viewport()->width(), y);
    }
}

void TTopicTreeWidget::ClearDropMark() {
    // Skips the repaint when no mark is shown.
    if (!FDropTarget) return;
    FDropTarget = nullptr;
    viewport()->update();
}

}  // namespace tw
