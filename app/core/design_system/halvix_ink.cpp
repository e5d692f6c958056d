/*
 * Keeps one press ripple as state that the owner's paint code draws through paint(). press()
 * resets that state and starts the animation, whose steps update progress and fade and ask the
 * owner to repaint. release() lets the fade begin, and the ripple turns inactive when a run ends
 * after it.
 */
#include "core/design_system/halvix_ink.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {
constexpr int kInkGrowMs = 280;
}

HalvixInk::HalvixInk(QWidget* owner) : m_owner(owner) {}

// The animation's callbacks use this object, so it must not outlive it; the QPointer is null if
// the owner deleted it first.
HalvixInk::~HalvixInk() { delete m_animation.data(); }

void HalvixInk::press(const QPointF& at) {
  m_center = at;
  m_progress = 0;
  m_fade = 1;
  m_active = true;
  m_released = false;
  if (!m_animation) {
    m_animation = new QVariantAnimation(m_owner);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kInkGrowMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, m_owner, [this](const QVariant& v) {
      m_progress = v.toReal();
      if (m_released) m_fade = 1.0 - m_progress;
      m_owner->update();
    });
    QObject::connect(m_animation, &QVariantAnimation::finished, m_owner, [this] {
      // While the press is held, a finished run leaves the full circle showing.
      if (m_released) {
        m_active = false;
        m_owner->update();
      }
    });
  }
  // start() does nothing on a running animation, so a second press must stop it first.
  m_animation->stop();
  m_animation->start();
  m_owner->update();
}

void HalvixInk::release() {
  if (!m_active) return;
  m_released = true;
  if (m_animation && m_animation->state() != QAbstractAnimation::Running) {
    m_animation->start();  // fade out what stayed on screen
  }
}

void HalvixInk::paint(QPainter& painter, const QPainterPath& clip, const QColor& color) const {
  if (!m_active) return;
  const QRectF bounds = clip.boundingRect();
  // Distance to the farthest corner, so the full circle covers the shape: in a 100x40 box pressed
  // at (20, 10), hypot(80, 30) is about 85, and the radius starts near 17.
  const qreal far = std::hypot(std::max(m_center.x() - bounds.left(), bounds.right() - m_center.x()),
                               std::max(m_center.y() - bounds.top(), bounds.bottom() - m_center.y()));
  const qreal radius = far * (0.2 + 0.8 * m_progress);
  painter.save();
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor c = color;
  c.setAlphaF(c.alphaF() * std::clamp(m_fade, 0.0, 1.0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(c);
  painter.drawEllipse(m_center, radius, radius);
  painter.restore();
}
