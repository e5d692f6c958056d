/*
 * Paints three dots whose opacity depends on the time since construction, not on a count of
 * frames, so late ticks do not slow the pulse. The timer runs between show and hide and merely
 * asks for repaints; each paint reads the phase afresh.
 */
#include "features/messages/presentation/widgets/typing_dots.h"

#include "core/design_system/widgets/halvix_motion.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

TypingDots::TypingDots(QColor color, qreal dotSize, QWidget* parent)
    : QWidget(parent), m_color(color), m_size(dotSize) {
  setObjectName(QStringLiteral("typing-dots"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_start = Clock::instance().monotonicMs();
}

void TypingDots::setColor(const QColor& color) {
  m_color = color;
  update();
}

qreal TypingDots::phase() const {
  if (HalvixMotion::reduced()) return 0;
  const qint64 elapsed = Clock::instance().monotonicMs() - m_start;
  // The second modulo keeps the result from going negative: -100 ms becomes 800 of 900, about
  // 0.89.
  return qreal(((elapsed % kCycle.count()) + kCycle.count()) % kCycle.count()) / kCycle.count();
}

qreal TypingDots::dotOpacity(int index, qreal phase) {
  qreal t = std::fmod(phase - index / 3.0, 1.0);
  if (t < 0) t += 1;
  // At phase 0, dot 0 has t = 0 and opacity 0.35. Dot 1 wraps to t = 2/3 and dot 2 to 1/3, both
  // about 0.78.
  const qreal opacity = t < 0.5 ? 0.35 + 1.3 * t : 1 - 1.3 * (t - 0.5);
  return std::clamp(opacity, 0.25, 1.0);
}

QSize TypingDots::sizeHint() const {
  // Three dots and two gaps of half a dot: size 6 gives 24 by 6.
  return QSize(int(std::ceil(3 * m_size + 2 * (m_size / 2))), int(std::ceil(m_size)));
}

void TypingDots::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (HalvixMotion::reduced()) return;
  m_ticks = Clock::instance().startTimer(Millis(16), true, this, [this] { update(); });
}

void TypingDots::hideEvent(QHideEvent* event) {
  m_ticks.cancel();
  QWidget::hideEvent(event);
}

void TypingDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const qreal v = phase();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < 3; ++i) {
    QColor c = m_color;
    c.setAlphaF(float(c.alphaF() * dotOpacity(i, v)));
    p.setBrush(c);
    const qreal x = i * m_size * 1.5;
    // Mirrored, so the first dot to pulse is the rightmost.
    const qreal left = rtl ? width() - x - m_size : x;
    p.drawEllipse(QRectF(left, (height() - m_size) / 2, m_size, m_size));
  }
}
