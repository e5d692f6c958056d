/*
 * Draws the current phase as a picture around the widget's centre and turns a tap during speech
 * into the interrupt callback. setPhase stores the phase and starts or stops two endless
 * animations. Their ticks store a value in m_pulse or m_spin and ask for a repaint, so paintEvent
 * works from stored state and changes none of it.
 */
#include "features/voice_ai/presentation/screens/voice_phase_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

VoicePhaseView::VoicePhaseView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("voice-chat-phase"));
  setMinimumSize(140, 140);
  m_pulseAnimation.setStartValue(1.0);
  m_pulseAnimation.setEndValue(1.18);
  m_pulseAnimation.setDuration(1200);
  m_pulseAnimation.setEasingCurve(QEasingCurve::InOutSine);
  m_pulseAnimation.setLoopCount(-1);
  QObject::connect(&m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_pulse = v.toReal();
    update();
  });
  // Back and forth: the direction turns at each end.
  QObject::connect(&m_pulseAnimation, &QVariantAnimation::currentLoopChanged, this, [this](int) {
    // Without the turn the value would jump from 1.18 back to 1.0 at the end of a loop, and the
    // circles would snap smaller.
    m_pulseAnimation.setDirection(m_pulseAnimation.direction() == QAbstractAnimation::Forward
                                      ? QAbstractAnimation::Backward
                                      : QAbstractAnimation::Forward);
  });
  m_spinAnimation.setStartValue(0.0);
  m_spinAnimation.setEndValue(360.0);
  m_spinAnimation.setDuration(1000);
  m_spinAnimation.setLoopCount(-1);
  QObject::connect(&m_spinAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_spin = v.toReal();
    update();
  });
}

void VoicePhaseView::setPhase(VoicePhase phase) {
  m_phase = phase;
  // Starting an animation that already runs does nothing, so the ring keeps turning smoothly when
  // thinking passes into answering.
  if (phase == VoicePhase::listening) m_pulseAnimation.start(); else m_pulseAnimation.stop();
  if (phase == VoicePhase::thinking || phase == VoicePhase::answering) m_spinAnimation.start(); else m_spinAnimation.stop();
  setCursor(phase == VoicePhase::speaking ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void VoicePhaseView::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // The release must land inside the widget, so a press that is dragged off it does not interrupt.
  if (m_phase == VoicePhase::speaking && m_interrupt && rect().contains(event->position().toPoint())) m_interrupt();
}

void VoicePhaseView::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const qreal disc = 44;
  const auto circle = [&](qreal radius, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
  };
  const auto glyph = [&](const QPixmap& pm) {
    // A pixmap's size is in device pixels while the painter works in logical ones: 80 pixels at a
    // ratio of 2 take up 40, and the centring needs that 40.
    const QSizeF size = QSizeF(pm.size()) / pm.devicePixelRatio();
    p.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), pm);
  };
  const qreal dpr = devicePixelRatioF();
  switch (m_phase) {
    case VoicePhase::listening: {
      QColor outer = c.primary;
      // The opacity peaks halfway through the pulse: 0.08 at 1.0, 0.14 at 1.09 and 0.08 again at
      // 1.18.
      outer.setAlphaF(0.08 + 0.06 * std::sin(std::numbers::pi * (m_pulse - 1.0) / 0.18));
      circle(disc * 1.5 * m_pulse, outer);
      QColor inner = c.primary;
      inner.setAlphaF(0.16);
      // The inner circle takes half of the pulse, growing from 55 to about 60 while the outer one
      // goes from 66 to about 78. Larger circles are painted first, since later ones cover them.
      circle(disc * 1.25 * (1.0 + (m_pulse - 1.0) / 2), inner);
      circle(disc, c.primary);
      glyph(HalvixGlyphs::svg(QStringLiteral("assets/icons/mic.svg"), 40, c.onPrimary, dpr));
      break;
    }
    case VoicePhase::thinking:
    case VoicePhase::answering: {
      QPen track(c.track, 6);
      p.setPen(track);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(centre, disc, disc);
      QPen arc(c.primary, 6);
      arc.setCapStyle(Qt::RoundCap);
      p.setPen(arc);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
      // minus sign therefore turns the 100-degree arc clockwise: a spin of 90 starts it at -1440,
      // which is six o'clock.
      p.drawArc(QRectF(centre.x() - disc, centre.y() - disc, 2 * disc, 2 * disc), int(-m_spin * 16), 100 * 16);
      break;
    }
    case VoicePhase::speaking: {
      QColor soft = c.primary;
      soft.setAlphaF(0.14);
      circle(disc * 1.3, soft);
      circle(disc, c.primary);
      // A loudspeaker: the box, the cone and two waves.
      p.setBrush(c.onPrimary);
      p.setPen(Qt::NoPen);
      const qreal x = centre.x() - 16, y = centre.y();
      QPainterPath cone;
      cone.moveTo(x, y - 6);
      cone.lineTo(x + 7, y - 6);
      cone.lineTo(x + 16, y - 14);
      cone.lineTo(x + 16, y + 14);
      cone.lineTo(x + 7, y + 6);
      cone.lineTo(x, y + 6);
      cone.closeSubpath();
      p.drawPath(cone);
      QPen wave(c.onPrimary, 3);
      wave.setCapStyle(Qt::RoundCap);
      p.setPen(wave);
      p.setBrush(Qt::NoBrush);
      // Both waves run from -60 to +60 degrees, so they open towards the cone.
      p.drawArc(QRectF(x + 14, y - 9, 12, 18), -60 * 16, 120 * 16);
      p.drawArc(QRectF(x + 16, y - 16, 20, 32), -60 * 16, 120 * 16);
      break;
    }
    case VoicePhase::error:
      glyph(HalvixGlyphs::pixmap(HalvixGlyph::error, 72, c.alert, dpr));
      break;
    case VoicePhase::idle: {
      QColor soft = c.primary;
      soft.setAlphaF(0.14);
      circle(disc, soft);
      glyph(HalvixGlyphs::svg(QStringLiteral("assets/icons/mic.svg"), 40, c.primary, dpr));
      break;
    }
  }
}
