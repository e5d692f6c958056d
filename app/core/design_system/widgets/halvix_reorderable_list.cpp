/*
 * Turns drags and modified arrow keys on a row's handle into reorderRequested signals, and draws
 * the line that shows where a dragged row would land. The handle holds no order of its own: it
 * forwards its events to the list that setRows() tied it to, which keeps the drag in m_dragIndex
 * and m_dropSlot. Both ways of moving end in request(), which remembers the row's key and emits
 * the signal. The owner answers with setRows(), which rebuilds the column and uses that key to
 * give the focus back to the moved handle.
 */
#include "core/design_system/widgets/halvix_reorderable_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "l10n/keys/design.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cstdlib>
#include <utility>

namespace {

// Rows that gather under the pointer within this distance only start a drag
// once it is passed, so a tap on the handle moves nothing.
constexpr int kDragSlop = 4;

}  // namespace

HalvixDragHandle::HalvixDragHandle(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reorder-handle"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::OpenHandCursor);
  setFixedSize(sizeHint());
  setToolTip(HalvixTexts::current().text(tx::designReorderHint));
  HalvixAccessibility::install();
}

void HalvixDragHandle::setRowLabel(const QString& label) {
  m_rowLabel = label;
  HalvixAccessibility::notifyStateChanged(this);
}

// The position comes before the hint in the description and counts from 1, so index 0 of three
// rows is read as position 1 of 3. A handle outside a list has only the hint.
HalvixAccessibleState HalvixDragHandle::accessibleState() const {
  HalvixAccessibleState s;
  s.role = QAccessible::Grip;
  const AppLocalizations& t = HalvixTexts::current();
  s.name = t.text(tx::designReorderHandle, m_rowLabel);
  s.description = t.text(tx::designReorderHint);
  if (m_list) {
    const int index = m_list->indexOf(this);
    if (index >= 0) s.description = t.text(tx::designReorderMoved, index + 1, m_list->count()) + QStringLiteral(". ") + s.description;
  }
  s.pressed = m_dragging;
  return s;
}

void HalvixDragHandle::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(m_dragging || hasFocus() ? c.primary : c.textMuted);
  // Two columns of three dots.
  const QPointF centre = QRectF(rect()).center();
  // In a 24 by 32 handle the centre is (12, 16), so the dots lie at x 8.5 and 15.5 and at y 10, 16
  // and 22.
  for (int col = -1; col <= 1; col += 2)
    for (int row = -1; row <= 1; ++row) p.drawEllipse(centre + QPointF(col * 3.5, row * 6.0), 2.0, 2.0);
  if (hasFocus()) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    HalvixAccessibility::paintFocusRing(p, shape, c.primary);
  }
}

void HalvixDragHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_list) return QWidget::mousePressEvent(event);
  m_dragging = true;
  setCursor(Qt::ClosedHandCursor);
  m_list->dragStarted(this);
  update();
}

void HalvixDragHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging || !m_list) return QWidget::mouseMoveEvent(event);
  m_list->dragMoved(this, event->globalPosition().toPoint());
}

// The drag flag and cursor are reset before dragEnded(), since that call can emit reorderRequested
// and have the rows laid out again before it returns.
void HalvixDragHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragging) return QWidget::mouseReleaseEvent(event);
  m_dragging = false;
  setCursor(Qt::OpenHandCursor);
  update();
  if (m_list) m_list->dragEnded(this, event->globalPosition().toPoint());
}

// Arrows without Alt or Ctrl go on to QWidget, so they stay free for whatever encloses the list.
void HalvixDragHandle::keyPressEvent(QKeyEvent* event) {
  const bool modifier = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
  if (m_list && modifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    m_list->moveByKey(this, event->key() == Qt::Key_Up ? -1 : 1);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HalvixDragHandle::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void HalvixDragHandle::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

HalvixReorderableList::HalvixReorderableList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reorderable-list"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(8);
}

void HalvixReorderableList::setSpacing(int spacing) { m_column->setSpacing(spacing); }

// Widgets are matched by pointer, so a row passed again keeps its widget and only changes place.
// The old row widgets are dereferenced here, so they must still be alive when this is called.
void HalvixReorderableList::setRows(const QList<Row>& rows) {
  for (const Row& old : m_rows) {
    bool kept = false;
    for (const Row& r : rows) kept = kept || r.widget == old.widget;
    // Deleted later: the handle that asked for the move may still be in its event.
    if (!kept && old.widget) {
      old.widget->hide();
      old.widget->deleteLater();
    }
    if (old.widget) m_column->removeWidget(old.widget);
  }
  m_rows = rows;
  // Both values refer to the old order, so a relayout during a drag ends that drag for the list.
  m_dragIndex = -1;
  m_dropSlot = -1;
  for (const Row& r : m_rows) {
    if (r.handle) {
      r.handle->m_list = this;
      if (!r.key.isEmpty()) r.handle->setObjectName(QStringLiteral("reorder-handle-") + r.key);
    }
    m_column->addWidget(r.widget);
  }
  update();
  if (m_movedKey.isEmpty()) return;
  // The key is cleared as it is read, so one move hands over the focus once and later relayouts
  // leave it alone.
  const QString moved = std::exchange(m_movedKey, QString());
  for (int i = 0; i < count(); ++i) {
    if (m_rows[i].key != moved || !m_rows[i].handle) continue;
    m_rows[i].handle->setFocus(Qt::OtherFocusReason);
    HalvixAccessibility::announce(this, HalvixTexts::current().text(tx::designReorderMoved, i + 1, count()));
    HalvixAccessibility::notifyStateChanged(m_rows[i].handle);
  }
}

QWidget* HalvixReorderableList::rowWidget(int index) const {
  return index >= 0 && index < count() ? m_rows[index].widget : nullptr;
}

HalvixDragHandle* HalvixReorderableList::handle(int index) const {
  return index >= 0 && index < count() ? m_rows[index].handle : nullptr;
}

int HalvixReorderableList::indexOf(const HalvixDragHandle* handle) const {
  for (int i = 0; i < count(); ++i)
    if (m_rows[i].handle == handle) return i;
  return -1;
}

// Counts the rows whose centre lies above y. With centres at 20, 60 and 100, y = 70 gives slot 2,
// and y = 60 gives slot 1 because a centre itself does not count as passed.
int HalvixReorderableList::slotAt(int y) const {
  int slot = 0;
  for (const Row& r : m_rows)
    if (r.widget && y > r.widget->geometry().center().y()) ++slot;
  return slot;
}

void HalvixReorderableList::dragStarted(HalvixDragHandle* handle) {
  m_dragIndex = indexOf(handle);
  m_dropSlot = -1;
}

// The slop is measured from the row's centre and applies only until a first slot is set. A tap
// further out on the handle yields the row's own slot or the next one, and request() drops both.
void HalvixReorderableList::dragMoved(HalvixDragHandle* handle, const QPoint& globalPos) {
  if (m_dragIndex < 0 || indexOf(handle) != m_dragIndex) return;
  const QWidget* row = m_rows[m_dragIndex].widget;
  const int y = mapFromGlobal(globalPos).y();
  if (m_dropSlot < 0 && row && std::abs(y - row->geometry().center().y()) < kDragSlop) return;
  const int slot = slotAt(y);
  if (slot != m_dropSlot) {
    m_dropSlot = slot;
    update();
  }
}

void HalvixReorderableList::dragEnded(HalvixDragHandle* handle, const QPoint& globalPos) {
  const int from = m_dragIndex;
  // Takes the release position into account even if no move event reported it.
  dragMoved(handle, globalPos);
  const int slot = m_dropSlot;
  // Cleared before request(), because the owner may call setRows() from inside the signal.
  m_dragIndex = -1;
  m_dropSlot = -1;
  update();
  if (from < 0 || slot < 0) return;
  request(from, slot);
}

// With four rows, row 2 moves up through slot 1 and down through slot 4. Row 0 going up gives slot
// -1 and row 3 going down gives slot 5, and both are refused.
void HalvixReorderableList::moveByKey(HalvixDragHandle* handle, int step) {
  const int from = indexOf(handle);
  if (from < 0) return;
  // Up puts the row before its upper neighbour; down after its lower one.
  const int slot = step < 0 ? from - 1 : from + 2;
  if (slot < 0 || slot > count()) return;
  request(from, slot);
}

void HalvixReorderableList::request(int oldIndex, int slot) {
  // Slots count the gaps with the row still in place, so the gap before it and the gap after it
  // both leave it where it is: for row 2 these are slots 2 and 3.
  if (slot == oldIndex || slot == oldIndex + 1) return;
  // Must be set before the signal, as a directly connected owner lays the rows out while it is
  // being emitted.
  m_movedKey = m_rows[oldIndex].key;
  Q_EMIT reorderRequested(oldIndex, slot);
}

void HalvixReorderableList::paintEvent(QPaintEvent*) {
  if (m_dropSlot < 0 || m_rows.isEmpty()) return;
  // The drop line sits in the gap before the slot's row (after the last row for the end).
  int y = 0;
  if (m_dropSlot >= count()) {
    y = m_rows.last().widget->geometry().bottom() + m_column->spacing() / 2;
  } else {
    y = m_rows[m_dropSlot].widget->geometry().top() - m_column->spacing() / 2;
  }
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.primary, 3, Qt::SolidLine, Qt::RoundCap));
  // The clamp keeps the line visible at the ends: with a spacing of 8, slot 0 above a row at y 0
  // gives -4, which is drawn at 1.
  p.drawLine(QPoint(6, qBound(1, y, height() - 2)), QPoint(width() - 6, qBound(1, y, height() - 2)));
}
