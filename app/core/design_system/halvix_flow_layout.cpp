/*
 * Arranges items in rows and starts a new row when the next one does not fit. heightForWidth and
 * setGeometry share doLayout, which only measures or also places, so both wrap at the same points.
 */
#include "core/design_system/halvix_flow_layout.h"

#include <QWidget>

HalvixFlowLayout::HalvixFlowLayout(int hSpacing, int vSpacing, QWidget* parent)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// A layout owns its items, so they are deleted here; takeAt returns null once the list is empty,
// which ends the loop.
HalvixFlowLayout::~HalvixFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void HalvixFlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* HalvixFlowLayout::takeAt(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.takeAt(index);
}

int HalvixFlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

// Items can wrap, so the largest single one sets the minimum.
QSize HalvixFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// The preferred size puts everything in one row.
QSize HalvixFlowLayout::sizeHint() const {
  int w = 0;
  int h = 0;
  for (const QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    w += (w ? m_hSpacing : 0) + item->sizeHint().width();
    h = std::max(h, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void HalvixFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, true);
}

int HalvixFlowLayout::doLayout(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
  int x = 0;
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // With width 100, spacing 8 and items of 40, the third would end at 136 and wraps. Testing x >
    // 0 keeps an item wider than the area from leaving an empty row before it.
    if (x > 0 && x + hint.width() > area.width()) {
      x = 0;
      y += rowHeight + m_vSpacing;
      rowHeight = 0;
    }
    if (apply) {
      // QRect::right is the last pixel inside, hence the + 1: in an area from 0 to 99, a first
      // item of 40 starts at 60.
      const int left = rtl ? area.right() + 1 - x - hint.width() : area.x() + x;
      item->setGeometry(QRect(QPoint(left, y), hint));
    }
    x += hint.width() + m_hSpacing;
    rowHeight = std::max(rowHeight, hint.height());
  }
  // The top margin is already in y, so only the bottom one is added.
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}
