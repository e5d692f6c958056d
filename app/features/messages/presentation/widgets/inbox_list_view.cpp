/*
 * Works out where rows are, which ones to paint and how far to scroll from the scroll bar's pixel
 * value and the fixed row height. Row changes queue a layout and a resize comes straight through,
 * and both end in updateGeometries(), which sets the scroll range the other methods rely on.
 * Scrolling shifts the painted pixels and looks up the hovered row again; painting then asks
 * rowsIn() for the rows to hand to the delegate. Several overrides call QAbstractItemView
 * directly, which keeps QListView's own item layout out of the way.
 */
#include "features/messages/presentation/widgets/inbox_list_view.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QCursor>
#include <QEvent>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>

// The height is held to at least 1 because other methods divide by it. Per-pixel mode fits the
// offsets below, which count pixels and not rows.
InboxListView::InboxListView(int rowHeight, QWidget* parent) : QListView(parent), m_rowHeight(std::max(1, rowHeight)) {
  setUniformItemSizes(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int InboxListView::rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

// An empty list gives {0, -1}, so callers must test first <= last before using the ends. With rows
// of 72, an offset of 100 and a band from 0 to 199, the content runs from 100 to 299 and the rows
// are 1 to 4.
std::pair<int, int> InboxListView::rowsIn(int top, int bottom) const {
  const int offset = verticalOffset();
  // Plain division rounds towards zero and would put -1 in row 0. The negative branch rounds down:
  // with rows of 72, -1 and -72 give row -1, and -73 gives row -2.
  const auto rowAt = [this](int y) { return y < 0 ? -1 - (-1 - y) / m_rowHeight : y / m_rowHeight; };
  return {std::max(0, rowAt(top + offset)), std::min(rows() - 1, rowAt(bottom + offset))};
}

QRect InboxListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model() || index.column() != modelColumn() || index.parent() != rootIndex())
    return {};
  return {0, index.row() * m_rowHeight - verticalOffset(), viewport()->width(), m_rowHeight};
}

QModelIndex InboxListView::indexAt(const QPoint& point) const {
  if (!model() || point.x() < 0 || point.x() >= viewport()->width()) return {};
  const int y = point.y() + verticalOffset();
  // The sign is tested first: with rows of 72, -1 / 72 is 0 and would hit the first row. Space
  // below the last row gives an invalid index.
  if (y < 0 || y / m_rowHeight >= rows()) return {};
  return model()->index(y / m_rowHeight, modelColumn(), rootIndex());
}

void InboxListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return;
  // Rows that came since the last layout count towards the scroll range.
  executeDelayedItemsLayout();
  const int top = index.row() * m_rowHeight;
  const int shown = viewport()->height();
  // Read after the layout above, which can change the scroll bar's value.
  const int offset = verticalOffset();
  int value = offset;
  switch (hint) {
    case EnsureVisible:
      // With rows of 72, a viewport of 300 and no offset, row 10 spans 720 to 792 and scrolls to
      // 492, its bottom edge on the viewport's. A row taller than the viewport shows its top,
      // through std::min.
      if (top < offset)
        value = top;
      else if (top + m_rowHeight > offset + shown)
        value = std::min(top, top + m_rowHeight - shown);
      break;
    case PositionAtTop:
      value = top;
      break;
    case PositionAtBottom:
      value = top + m_rowHeight - shown;
      break;
    case PositionAtCenter:
      value = top + (m_rowHeight - shown) / 2;
      break;
  }
  // The scroll bar clamps the value to its range, so centring the first row needs no check here.
  verticalScrollBar()->setValue(value);
}

void InboxListView::doItemsLayout() {
  // Nothing to place: the scroll range follows the row count, and the rows
  // on screen are painted again.
  QAbstractItemView::doItemsLayout();
}

// Twenty rows of 72 in a viewport of 600 give a range of 0 to 840. Rows that all fit give an empty
// range, which brings the offset back to 0.
void InboxListView::updateGeometries() {
  const int shown = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(m_rowHeight);
  bar->setPageStep(shown);
  bar->setRange(0, std::max(0, rows() * m_rowHeight - shown));
  horizontalScrollBar()->setRange(0, 0);
  QAbstractItemView::updateGeometries();
}

QSize InboxListView::viewportSizeHint() const { return {viewport()->width(), rows() * m_rowHeight}; }

int InboxListView::horizontalOffset() const { return 0; }

int InboxListView::verticalOffset() const { return verticalScrollBar()->value(); }

// The persistent index stays with its entry when rows move. The old one is copied before the
// assignment, or the row left behind could not be repainted.
void InboxListView::setHover(const QModelIndex& index) {
  if (m_hover == index) return;
  const QModelIndex left = m_hover;
  m_hover = index;
  update(left);
  update(index);
}

bool InboxListView::viewportEvent(QEvent* event) {
  const bool handled = QListView::viewportEvent(event);
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      setHover(indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()));
      break;
    case QEvent::HoverLeave:
      setHover({});
      break;
    default:
      break;
  }
  return handled;
}

// Just the strip that comes into view is painted anew. The scroll bar already holds its new value
// here, so indexAt() and visualRect() match the shifted pixels.
void InboxListView::scrollContentsBy(int dx, int dy) {
  viewport()->scroll(dx, dy);
  // The pointer stays where it was, over another row now.
  if (viewport()->underMouse()) setHover(indexAt(viewport()->mapFromGlobal(QCursor::pos())));
}

void InboxListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  // A single row repaints its rect; a range repaints what is shown.
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void InboxListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  if (parent == rootIndex()) scheduleDelayedItemsLayout();
}

// The rows are still in the model at this point and would be counted by a layout run at once; the
// queued one runs after they are gone.
void InboxListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
  if (parent == rootIndex()) scheduleDelayedItemsLayout();
}

void InboxListView::resizeEvent(QResizeEvent* event) { QAbstractItemView::resizeEvent(event); }

// Without a current row every action lands on row 0. Steps past an end are clamped: with 10 rows
// of 72 in a viewport of 600 a page is 8 rows, so page down from row 5 aims at 13 and stops at 9.
QModelIndex InboxListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int count = rows();
  if (count == 0) return {};
  const QModelIndex current = currentIndex();
  if (!current.isValid() || current.parent() != rootIndex()) return model()->index(0, modelColumn(), rootIndex());
  const int page = std::max(1, viewport()->height() / m_rowHeight);
  int row = current.row();
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
      --row;
      break;
    case MoveDown:
    case MoveNext:
      ++row;
      break;
    case MovePageUp:
      row -= page;
      break;
    case MovePageDown:
      row += page;
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = count - 1;
      break;
    case MoveLeft:
    case MoveRight:
      break;
  }
  return model()->index(std::clamp(row, 0, count - 1), modelColumn(), rootIndex());
}

void InboxListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (!selectionModel()) return;
  const QRect box = rect.normalized();
  QItemSelection selection;
  if (box.right() >= 0 && box.left() < viewport()->width()) {
    const auto [first, last] = rowsIn(box.top(), box.bottom());
    if (first <= last)
      selection.select(model()->index(first, modelColumn(), rootIndex()), model()->index(last, modelColumn(), rootIndex()));
  }
  // Sent even when the rect met no row, so that a command that clears the old selection still
  // does.
  selectionModel()->select(selection, command);
}

QRegion InboxListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const QRect shown = viewport()->rect();
  for (const QItemSelectionRange& range : selection) {
    if (range.parent() != rootIndex() || range.left() > modelColumn() || range.right() < modelColumn()) continue;
    const QRect band(0, range.top() * m_rowHeight - verticalOffset(), shown.width(),
                     (range.bottom() - range.top() + 1) * m_rowHeight);
    region += band.intersected(shown);
  }
  return region;
}

void InboxListView::paintEvent(QPaintEvent* event) {
  QAbstractItemModel* items = model();
  if (!items) return;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  QPainter painter(viewport());
  const QModelIndex current = currentIndex();
  const QItemSelectionModel* selections = selectionModel();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  // Each row starts again from this state, since the option object is shared and one row's marks
  // would carry over to the next.
  const QStyle::State state = option.state;
  const bool enabled = state & QStyle::State_Enabled;
  const QRect area = event->rect();
  const auto [first, last] = rowsIn(area.top(), area.bottom());
  const QColor backdrop = m_backdrop ? m_backdrop() : QColor();
  const bool opaque = backdrop.isValid() && backdrop.alpha() == 255;
  // Takes effect from the next paint on, as the colour changes with the
  // theme; a list that turns see-through is painted again over what is under it.
  if (viewport()->testAttribute(Qt::WA_OpaquePaintEvent) != opaque) {
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    if (!opaque) viewport()->update();
  }
  if (opaque) {
    option.backgroundBrush = backdrop;
    // The rows cover themselves; what is below the last one is filled here.
    const int end = rows() * m_rowHeight - verticalOffset();
    // Qt does not clear an opaque viewport first, so the strip has to be filled. Three rows of 72
    // with no offset end at 216, and an area down to 599 gets a strip 384 high.
    if (end <= area.bottom()) painter.fillRect(area.intersected(QRect(0, end, viewport()->width(), area.bottom() - end + 1)), backdrop);
  }
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = items->index(row, modelColumn(), rootIndex());
    option.rect = visualRect(index);
    option.state = state;
    if (selections && selections->isSelected(index)) option.state |= QStyle::State_Selected;
    // Both palette groups are set explicitly, or a disabled row would leave its group to the rows
    // after it. In a disabled view the rows keep the state the option came with.
    if (enabled) {
      if (!(items->flags(index) & Qt::ItemIsEnabled)) {
        option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Disabled);
      } else {
        option.palette.setCurrentColorGroup(QPalette::Normal);
      }
    }
    if (focus && current == index) option.state |= QStyle::State_HasFocus;
    option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

void InboxListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
#if QT_CONFIG(accessibility)
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent focused(this, QAccessible::Focus);
    focused.setChild(current.row());
    QAccessible::updateAccessibility(&focused);
  }
#endif
  QAbstractItemView::currentChanged(current, previous);
}

// A screen reader is told of the first index added and the first removed, not of each one. An
// empty selection yields an invalid index and no event.
void InboxListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
#if QT_CONFIG(accessibility)
  if (QAccessible::isActive()) {
    if (const QModelIndex added = selected.indexes().value(0); added.isValid()) {
      QAccessibleEvent event(this, QAccessible::SelectionAdd);
      event.setChild(added.row());
      QAccessible::updateAccessibility(&event);
    }
    if (const QModelIndex removed = deselected.indexes().value(0); removed.isValid()) {
      QAccessibleEvent event(this, QAccessible::SelectionRemove);
      event.setChild(removed.row());
      QAccessible::updateAccessibility(&event);
    }
  }
#endif
  QAbstractItemView::selectionChanged(selected, deselected);
}
