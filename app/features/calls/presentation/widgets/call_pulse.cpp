#include "features/calls/presentation/widgets/call_pulse.h"

#include "core/design_system/widgets/halvix_motion.h"

#include <QEasingCurve>

#include <algorithm>

CallPulse::CallPulse(QObject* parent) : QObject(parent) {}

void CallPulse::setRunning(bool running) {
  if (running == isRunning()) return;
  if (!running) {
    m_timer.cancel();
    Q_EMIT changed();
    return;
  }
  m_startedAtMs = Clock::instance().monotonicMs();
  m_timer = Clock::instance().startTimer(tick, true, this, [this] {
    if (!HalvixMotion::reduced()) Q_EMIT changed();
  });
  Q_EMIT changed();
}

qreal CallPulse::value() const {
  if (!isRunning() || HalvixMotion::reduced()) return 0;
  const qint64 spent = (Clock::instance().monotonicMs() - m_startedAtMs) % (2 * period.count());
  const qreal phase = qreal(spent) / qreal(period.count());
  return phase <= 1 ? phase : 2 - phase;
}

CallEntrance::CallEntrance(Millis duration, QObject* parent) : QObject(parent), m_duration(duration) {}

void CallEntrance::start() {
  if (HalvixMotion::reduced() || m_duration.count() <= 0) {
    m_timer.cancel();
    m_value = 1;
    Q_EMIT changed();
    return;
  }
  m_startedAtMs = Clock::instance().monotonicMs();
  m_value = 0;
  m_timer = Clock::instance().startTimer(CallPulse::tick, true, this, [this] {
    const qreal t = std::clamp(qreal(Clock::instance().monotonicMs() - m_startedAtMs) / qreal(m_duration.count()), 0.0, 1.0);
    m_value = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    if (t >= 1) m_timer.cancel();
    Q_EMIT changed();
  });
  Q_EMIT changed();
}
