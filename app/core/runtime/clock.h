#pragma once

// Time for the whole application: wall and monotonic readings, awaitable
// delays and timers. Everything that waits or repeats goes through the
// current clock, so tests can swap in a fake one and advance it.

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

using Millis = std::chrono::milliseconds;

// Handle of a running timer. Cancels the timer when destroyed or cancelled.
class ClockTimer {
public:
  ClockTimer() = default;
  explicit ClockTimer(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
  ClockTimer(ClockTimer&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
  ClockTimer& operator=(ClockTimer&& other) noexcept {
    if (this != &other) {
      cancel();
      m_cancel = std::exchange(other.m_cancel, {});
    }
    return *this;
  }
  ClockTimer(const ClockTimer&) = delete;
  ClockTimer& operator=(const ClockTimer&) = delete;
  ~ClockTimer() { cancel(); }

  void cancel() {
    if (m_cancel) std::exchange(m_cancel, {})();
  }
  bool isActive() const { return static_cast<bool>(m_cancel); }

private:
  std::function<void()> m_cancel;
};

class Clock {
public:
  virtual ~Clock() = default;

  virtual QDateTime nowUtc() const = 0;
  virtual qint64 monotonicMs() const = 0;
  // Completes after `duration`; completes at once for zero or less.
  virtual QCoro::Task<> sleep(Millis duration) = 0;
  // Calls `callback` once (or every `interval` when `repeat`) while `context` lives.
  [[nodiscard]] virtual ClockTimer startTimer(Millis interval, bool repeat, QObject* context,
                                              std::function<void()> callback) = 0;

  qint64 nowMsSinceEpoch() const { return nowUtc().toMSecsSinceEpoch(); }

  static Clock& instance();
  // Replaces the process clock (tests); null restores the system clock.
  static void setInstance(Clock* clock);
};

// The real clock: QDateTime, QElapsedTimer and QTimer.
class SystemClock final : public Clock {
public:
  QDateTime nowUtc() const override;
  qint64 monotonicMs() const override;
  QCoro::Task<> sleep(Millis duration) override;
  ClockTimer startTimer(Millis interval, bool repeat, QObject* context, std::function<void()> callback) override;
};

inline QCoro::Task<> delay(Millis duration) { return Clock::instance().sleep(duration); }
