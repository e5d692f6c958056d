/*
 * Draws the field in two halves: CallAuroraPainter turns a set of plain values, time among them,
 * into one picture, and CallAuroraField keeps the clock. Showing the widget or a change of reduced
 * motion goes through follow(), which starts or stops the ticker. Each tick advances m_elapsed and
 * may ask for a repaint, and paintEvent() draws a snapshot from painter() without changing any
 * state.
 */
#include "features/calls/presentation/stage/call_aurora_field.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_motion.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

void CallAuroraPainter::paint(QPainter& p, const QSizeF& size) const {
  if (size.width() <= 0 || size.height() <= 0) return;
  // Soft blobs lose nothing at half size: they are drawn there and scaled
  // up, a quarter of the pixels to blend.
  const QSize half((size / 2).toSize().expandedTo(QSize(1, 1)));
  QImage field(half, QImage::Format_RGB32);
  {
    // The inner block ends this painter before the image is drawn from below.
    QPainter small(&field);
    paintAt(small, QSizeF(half));
  }
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(QPointF(), size), field);
  p.restore();
}

void CallAuroraPainter::paintAt(QPainter& p, const QSizeF& size) const {
  const double w = size.width();
  const double h = size.height();
  // A new QImage holds undefined pixels, so this fill has to come before the blobs.
  p.fillRect(QRectF(0, 0, w, h), base);
  // A palette with fewer than three field colours falls back to the accent.
  const auto stop = [this](int i) { return i < fieldColors.size() ? fieldColors.at(i) : accent; };
  const QColor blobs[4] = {stop(0), stop(1), stop(2), accent};
  // The seed shifts where the blobs stand on their paths: 90 gives f = 0.25, so hue is 1.57 and
  // tilt 0.785 radians. Seeds 360 apart look the same.
  const double f = double(seed % 360) / 360.0;
  const double hue = 6.28 * f;
  const double tilt = 3.14 * f;
  // One turn per 14 seconds, then multiplied per blob and axis: the first blob's factor across is
  // 0.77, so it swings once in about 18.2 seconds.
  const double m = (time / 14.0) * 2 * std::numbers::pi;
  const double reach = std::max(w, h);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 4; ++i) {
    const int k = i + 1;
    const double alpha = (0.34 - 0.045 * i) * intensity;
    if (alpha <= 0.004) continue;
    const QPointF centre((0.5 + 0.34 * std::sin((0.17 * k + 0.6) * m + hue + k)) * w,
                         (0.5 + 0.3 * std::cos((0.13 * k + 0.5) * m + tilt + 1.7 * k)) * h);
    const double radius = reach * (0.42 + 0.06 * i) * (1 + 0.14 * energy);
    QRadialGradient glow(centre, radius);
    QColor middle = blobs[i];
    middle.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    QColor rim = blobs[i];
    rim.setAlpha(0);
    glow.setColorAt(0, middle);
    glow.setColorAt(1, rim);
    p.setBrush(glow);
    p.drawEllipse(centre, radius, radius);
  }
  // On a height of 1000 the fade is clear down to 350, 35 percent base at 720 and 72 percent at
  // the bottom edge.
  QLinearGradient fade(0, 0, 0, h);
  QColor clear = base;
  clear.setAlpha(0);
  QColor mid = base;
  mid.setAlphaF(0.35);
  QColor deep = base;
  deep.setAlphaF(0.72);
  fade.setColorAt(0, clear);
  fade.setColorAt(0.35, clear);
  fade.setColorAt(0.72, mid);
  fade.setColorAt(1, deep);
  p.fillRect(QRectF(0, 0, w, h), fade);
}

CallAuroraField::CallAuroraField(CallVisualState state, int seed, double energy, double intensity, QWidget* parent)
    : QWidget(parent), m_state(state), m_seed(seed), m_energy(energy), m_intensity(intensity) {
  setObjectName(QStringLiteral("call-aurora"));
  // Qt no longer clears the widget first, so each paint must cover all of it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&HalvixMotion::instance(), &HalvixMotion::reducedChanged, this, [this] { follow(); });
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

CallAuroraPainter CallAuroraField::painter() const {
  const CallPalette palette = CallPalette::of(this);
  return CallAuroraPainter{m_elapsed,          m_seed, m_energy, m_intensity, m_state, palette.fieldStops(),
                           palette.colors.aurora, palette.colors.bg};
}

void CallAuroraField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  painter().paint(p, size());
}

void CallAuroraField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  follow();
}

void CallAuroraField::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_ticker.cancel();
}

void CallAuroraField::follow() {
  if (callMotionOff(this) || !isVisible()) {
    // The picture stays at the last time.
    m_ticker.cancel();
    return;
  }
  if (!m_ticker.isActive()) startTicker();
}

void CallAuroraField::startTicker() {
  // Time goes on from where it stopped.
  m_startMs = Clock::instance().monotonicMs() - qint64(m_elapsed * 1000);
  m_lastRepaint = -1;
  m_ticker = Clock::instance().startTimer(tickInterval, true, this, [this] { tick(); });
}

void CallAuroraField::tick() {
  m_elapsed = double(Clock::instance().monotonicMs() - m_startMs) / 1000.0;
  // With 17 ms ticks, 0.017 is below the gap and 0.034 above it, so every second tick repaints.
  if (m_lastRepaint >= 0 && m_elapsed - m_lastRepaint < minFrameGap) return;
  m_lastRepaint = m_elapsed;
  ++m_repaints;
  update();
}
