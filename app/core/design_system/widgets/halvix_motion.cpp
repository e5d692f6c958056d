/*
 * Moves a real value towards a target, reporting through `onStep`, and draws the spinner's arc for
 * a given time. A tween reads the shared reduce-motion flag as a move begins, so a reduced move
 * lands at once through jumpTo.
 */
#include "core/design_system/widgets/halvix_motion.h"

#include "core/runtime/service_owner.h"

#include <QPainter>

#include <cmath>

HalvixMotion& HalvixMotion::instance() { return AppRoot::current().get<HalvixMotion>(); }

bool HalvixMotion::reduced() { return instance().m_reduced; }

void HalvixMotion::setReduced(bool reduced) {
  HalvixMotion& self = instance();
  if (self.m_reduced == reduced) return;
  self.m_reduced = reduced;
  Q_EMIT self.reducedChanged(reduced);
}

HalvixTween::HalvixTween(QObject* owner, qreal initial, Millis duration, QEasingCurve curve,
                         std::function<void()> onStep)
    : m_owner(owner), m_value(initial), m_target(initial), m_duration(duration), m_curve(curve),
      m_onStep(std::move(onStep)) {}

// The animation is the owner's child and its slot captures `this`, so it must not outlive the
// tween. The pointer is null if the owner deleted it first.
HalvixTween::~HalvixTween() { delete m_animation.data(); }

void HalvixTween::jumpTo(qreal target) {
  if (m_animation) m_animation->stop();
  m_target = target;
  if (m_value == target) return;
  m_value = target;
  if (m_onStep) m_onStep();
}

void HalvixTween::animateTo(qreal target) {
  // A repeated call for the same target leaves a running move alone instead of restarting its
  // duration.
  if (target == m_target && (m_animation ? m_animation->state() == QAbstractAnimation::Running : m_value == target))
    return;
  if (HalvixMotion::reduced() || m_duration.count() <= 0) {
    jumpTo(target);
    return;
  }
  m_target = target;
  if (!m_animation) {
    m_animation = new QVariantAnimation(m_owner);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, m_owner, [this](const QVariant& v) {
      m_value = v.toReal();
      if (m_onStep) m_onStep();
    });
  }
  // A move turned midway goes on from the present value: at 0.3 on the way to 1, a call for 0 runs
  // from 0.3 back.
  m_animation->stop();
  m_animation->setDuration(int(m_duration.count()));
  m_animation->setEasingCurve(m_curve);
  m_animation->setStartValue(m_value);
  m_animation->setEndValue(target);
  m_animation->start();
}

void HalvixSpinnerPaint::paint(QPainter& painter, const QRectF& box, const QColor& color, qreal strokeWidth,
                               qint64 nowMs) {
  const qreal inset = strokeWidth / 2 + 1;
  const QRectF arc = box.adjusted(inset, inset, -inset, -inset);
  const qreal turn = std::fmod(nowMs / 1333.0, 1.0);
  // The sweep is 40 degrees at 0 ms, 270 at 800 ms and 40 again at 1600 ms.
  const qreal sweep = 40 + 230 * (0.5 - 0.5 * std::cos(2 * M_PI * std::fmod(nowMs / 1600.0, 1.0)));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, strokeWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(arc, int(-turn * 360 * 16), int(-sweep * 16));
  painter.restore();
}
