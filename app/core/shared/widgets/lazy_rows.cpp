#include "core/shared/widgets/lazy_rows.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

LazyRows::LazyRows(QScrollArea* area, qsizetype count, Make make, qsizetype step)
    : QObject(area), m_area(area), m_count(count), m_make(std::move(make)), m_step(std::max<qsizetype>(1, step)) {
  makeUpTo(m_step);
  QScrollBar* bar = area->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this] { nearEnd(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this] { nearEnd(); });
}

void LazyRows::nearEnd() {
  if (m_made >= m_count || !m_area) return;
  const QScrollBar* bar = m_area->verticalScrollBar();
  if (bar->value() >= bar->maximum() - m_area->viewport()->height() / 2) makeUpTo(m_made + m_step);
}

void LazyRows::makeUpTo(qsizetype rows) {
  const qsizetype until = std::min(rows, m_count);
  while (m_made < until) {
    QWidget* row = m_make(m_made++);
    if (!row) continue;
    // In their place in the Tab order: after the rows made before them.
    QList<QWidget*> parts = row->findChildren<QWidget*>();
    parts.prepend(row);
    for (QWidget* part : parts) {
      if (!(part->focusPolicy() & Qt::TabFocus)) continue;
      if (m_lastFocus) QWidget::setTabOrder(m_lastFocus, part);
      m_lastFocus = part;
    }
  }
}
