/*
 * Works by differences: a press stores the pointer's x and each left-drag move reports the change
 * since the last one, so 100, 104, 101 gives +4, then -3.
 */
#include "features/devices/presentation/widgets/log_chart_view.h"

#include <QMouseEvent>

LogChartView::LogChartView(QWidget* parent) : QWidget(parent) {
  setFixedHeight(280);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LogChartView::mousePressEvent(QMouseEvent* event) { m_lastX = event->position().x(); }

void LogChartView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const qreal dx = event->position().x() - m_lastX;
  m_lastX = event->position().x();
  if (dx != 0 && m_onDrag) m_onDrag(dx);
}
