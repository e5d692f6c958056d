/*
 * Both classes work out their value from the time passed on the app clock, so a late or skipped
 * tick changes how often listeners repaint but not the speed. In the pulse, each event that could
 * start or stop the ticking goes through `follow()`, which compares the wanted state with the
 * timer's.
 */
#include "features/calls/presentation/widgets/call_pulse.h"

#include "core/design_system/widgets/halvix_motion.h"

#include <QEasingCurve>
#include <QEvent>
#include <QWidget>

#include <algorithm>

CallPulse::CallPulse(QObject* parent) : CallPulse(period, parent) {}

CallPulse::CallPulse(Millis period, QObject* parent) : QObject(parent), m_period(period) {
  connect(&HalvixMotion::instance(), &HalvixMotion::reducedChanged, this, [this] {
    follow();
    Q_EMIT changed();
  });
}

void CallPulse::setRunning(bool running) {
  if (running == m_running) return;
  m_running = running;
  if (running) m_startedAtMs = Clock::instance().monotonicMs();
  follow();
  Q_EMIT changed();
}

void CallPulse::addViewer(QWidget* viewer) {
  if (!viewer || m_viewers.contains(viewer)) return;
  m_viewers.append(viewer);
  viewer->installEventFilter(this);
  // A `QPointer` is already null when `destroyed` is emitted, so `follow()` drops this viewer and
  // stops the timer if no other is shown.
  connect(viewer, &QObject::destroyed, this, [this] { follow(); });
  follow();
}

bool CallPulse::eventFilter(QObject* watched, QEvent* event) {
  // A window minimised hides its widgets without changing whether they
  // count as visible: the event says it either way.
  if (event->type() == QEvent::Show || event->type() == QEvent::Hide) follow();
  return QObject::eventFilter(watched, event);
}

// Ticks while the call rings and a viewer is on screen; nothing else.
void CallPulse::follow() {
  m_viewers.removeIf([](const QPointer<QWidget>& viewer) { return viewer.isNull(); });
  const bool shown = std::any_of(m_viewers.cbegin(), m_viewers.cend(), [](const QPointer<QWidget>& viewer) {
    const QWidget* window = viewer->window();
    return viewer->isVisible() && !(window && window->isMinimized());
  });
  const bool tick = m_running && shown && !HalvixMotion::reduced();
  if (tick == isTicking()) return;
  if (!tick) {
    m_timer.cancel();
    return;
  }
  m_timer = Clock::instance().startTimer(CallPulse::tick, true, this, [this] { Q_EMIT changed(); });
}

qreal CallPulse::value() const {
  if (!m_running || HalvixMotion::reduced()) return 0;
  // The remainder covers one way up and one way down. With a period of 1,100 ms, 1,650 ms after
  // the start the phase is 1.5 and the value 0.5, on the way down.
  const qint64 spent = (Clock::instance().monotonicMs() - m_startedAtMs) % (2 * m_period.count());
  const qreal phase = qreal(spent) / qreal(m_period.count());
  return phase <= 1 ? phase : 2 - phase;
}

CallEntrance::CallEntrance(Millis duration, QObject* parent) : QObject(parent), m_duration(duration) {}

void CallEntrance::start() {
  // A zero duration must end here too, as the timer callback divides by it.
  if (HalvixMotion::reduced() || m_duration.count() <= 0) {
    m_timer.cancel();
    m_value = 1;
    Q_EMIT changed();
    return;
  }
  m_startedAtMs = Clock::instance().monotonicMs();
  m_value = 0;
  m_timer = Clock::instance().startTimer(frame, true, this, [this] {
    const qreal t = std::clamp(qreal(Clock::instance().monotonicMs() - m_startedAtMs) / qreal(m_duration.count()), 0.0, 1.0);
    m_value = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    if (t >= 1) m_timer.cancel();
    Q_EMIT changed();
  });
  Q_EMIT changed();
}
