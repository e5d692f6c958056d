/*
 * Repaints about every 16 ms while shown and places the stroke by elapsed time, not by counting
 * ticks, so a late tick does not slow the sweep.
 */
#include "features/devices/presentation/widgets/device_log_busy_bar.h"

#include "core/design_system/halvix_context.h"

#include <QPainter>

DeviceLogBusyBar::DeviceLogBusyBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(3);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_tick.setInterval(16);
  connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void DeviceLogBusyBar::showEvent(QShowEvent*) {
  // Restarting the clock makes each showing begin with the stroke outside the track.
  m_clock.start();
  m_tick.start();
}

void DeviceLogBusyBar::hideEvent(QHideEvent*) { m_tick.stop(); }

void DeviceLogBusyBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const HalvixColors c = hv(this);
  QColor track = c.primary;
  track.setAlphaF(0.18);
  p.fillRect(rect(), track);
  // One sweep every 1.4 s; the stroke is a third of the width.
  const qreal phase = m_clock.isValid() ? (m_clock.elapsed() % 1400) / 1400.0 : 0;
  const qreal w = width() / 3.0;
  // At width 300 the stroke is 100 wide and runs from -100 to 300; halfway it stands at 100.
  qreal x = -w + phase * (width() + w);
  if (layoutDirection() == Qt::RightToLeft) x = width() - x - w;
  p.fillRect(QRectF(x, 0, w, height()), c.primary);
}
