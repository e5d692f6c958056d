#include "core/shared/widgets/lazy_rows.h"

#include <QList>
#include <QPointer>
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
  QList<QPointer<QWidget>> made;
  while (m_made < until) {
    QWidget* row = m_make(m_made++);
    if (!row) continue;
    made.append(row);
    // In their place in the Tab order: after the rows made before them.
    QList<QWidget*> parts = row->findChildren<QWidget*>();
    parts.prepend(row);
    for (QWidget* part : parts) {
      if (!(part->focusPolicy() & Qt::TabFocus)) continue;
      if (m_lastFocus) QWidget::setTabOrder(m_lastFocus, part);
      m_lastFocus = part;
    }
  }
  // Rows made into a list on screen are shown and fitted now: left to Qt's
  // next turns, the next paint would squeeze them into the list's old
  // height for a frame. Fitting may bring the end near the view and make
  // more rows; those are fitted in the same pass.
  QWidget* content = m_area ? m_area->widget() : nullptr;
  if (made.isEmpty() || !content || !content->isVisible() || !m_area->widgetResizable()) return;
  for (QWidget* row : std::as_const(made))
    if (row && !row->isVisible() && !row->testAttribute(Qt::WA_WState_ExplicitShowHide)) row->show();
  if (m_fitting) {
    m_madeWhileFitting = true;
    return;
  }
  m_fitting = true;
  do {
    m_madeWhileFitting = false;
    m_area->setWidgetResizable(true);
  } while (m_madeWhileFitting && m_area);
  m_fitting = false;
}
