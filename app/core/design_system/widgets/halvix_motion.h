#pragma once

// Motion shared by the components: the platform's reduce-motion choice, and
// a small value animation that jumps to its end when motion is reduced.

#include "core/runtime/clock.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

// The accessibility setting "reduce motion": the shell sets it from the
// desktop's animation setting, and components that are moving follow a
// change at once.
class HalvixMotion : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  static bool reduced();
  static void setReduced(bool reduced);
  static HalvixMotion& instance();

Q_SIGNALS:
  void reducedChanged(bool reduced);

private:
  HalvixMotion() = default;
  bool m_reduced = false;
};

// A real value that moves to a target over a duration and calls `onStep`
// with every value; owned by the widget it drives.
class HalvixTween {
public:
  HalvixTween(QObject* owner, qreal initial, Millis duration, QEasingCurve curve, std::function<void()> onStep);
  ~HalvixTween();
  HalvixTween(const HalvixTween&) = delete;
  HalvixTween& operator=(const HalvixTween&) = delete;

  qreal value() const { return m_value; }
  qreal target() const { return m_target; }
  void animateTo(qreal target);
  void jumpTo(qreal target);

private:
  QObject* m_owner;
  QPointer<QVariantAnimation> m_animation;
  qreal m_value;
  qreal m_target;
  Millis m_duration;
  QEasingCurve m_curve;
  std::function<void()> m_onStep;
};

// The indeterminate circular spinner: an arc that turns and breathes.
struct HalvixSpinnerPaint {
  static void paint(class QPainter& painter, const QRectF& box, const QColor& color, qreal strokeWidth, qint64 nowMs);
};
