#pragma once

// A one-shot timer that turns a stream start that hangs into a visible
// failure: when the time runs out and the attempt is still pending, the
// fire action runs. Arming again restarts the full time; at most one timer
// runs per watchdog. Runs on the app clock.

#include "core/runtime/clock.h"

#include <QObject>

#include <functional>

class CameraConnectWatchdog {
public:
  explicit CameraConnectWatchdog(Millis timeout) : m_timeout(timeout) {}
  Millis timeout() const { return m_timeout; }
  void arm(std::function<bool()> stillPending, std::function<void()> onFire);
  void cancel() { m_timer.cancel(); }
  bool isArmed() const { return m_timer.isActive(); }

private:
  Millis m_timeout;
  ClockTimer m_timer;
  QObject m_context;
};
