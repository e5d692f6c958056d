/*
 * Paints a fixed-size ring from a fraction and two colours set in the constructor and passed to
 * ChartPainters at each paint.
 */
#include "features/energy/presentation/widgets/ring_badge.h"

#include "core/widgets/charts/chart_painters.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

RingBadge::RingBadge(double fraction, QColor color, QColor trackColor, int size, QWidget* parent)
    : QWidget(parent),
      m_fraction(std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0)),
      m_color(std::move(color)),
      m_track(std::move(trackColor)) {
  setFixedSize(size, size);
}

void RingBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  ChartPainters::ring(p, QRectF(rect()), m_fraction, m_color, m_track);
}
