#pragma once

// A whole-second countdown after a rate-limited sign-in, on the app clock.
// start(3) calls back 3 at once, then 2, 1 and 0 one second apart.

#include "core/runtime/clock.h"

#include <QObject>

#include <functional>

class RateLimitCountdown {
public:
  using Tick = std::function<void(int remaining)>;
  // `context` owns the timer's callbacks (they stop with it).
  RateLimitCountdown(QObject* context, Tick onTick);

  void start(int seconds);
  // Stops the timer; the remaining seconds stay as they are.
  void cancel();

  int remaining() const { return m_remaining; }
  bool isRunning() const { return m_timer.isActive(); }

private:
  void tick();

  QObject* m_context;
  Tick m_onTick;
  ClockTimer m_timer;
  int m_remaining = 0;
};
