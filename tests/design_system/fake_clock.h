/*
 * Stands in for the real clock by registering itself as the Clock instance and keeping time as a
 * plain millisecond count. Timers wait in a map until advance() reaches their due time and runs
 * their callbacks synchronously in the caller. Both time readings come from the same counter, and
 * sleep() finishes without moving it.
 */
#pragma once

// A clock that only moves when the test says so.

#include "core/runtime/clock.h"

#include <QPointer>

#include <map>

class DesignFakeClock final : public Clock {
public:
  DesignFakeClock() { Clock::setInstance(this); }
  ~DesignFakeClock() override { Clock::setInstance(nullptr); }

  QDateTime nowUtc() const override { return QDateTime::fromMSecsSinceEpoch(m_now, Qt::UTC); }
  qint64 monotonicMs() const override { return m_now; }
  QCoro::Task<> sleep(Millis) override { co_return; }

  ClockTimer startTimer(Millis interval, bool repeat, QObject* context, std::function<void()> callback) override {
    const int id = ++m_nextId;
    m_timers[id] = Timer{m_now + interval.count(), interval.count(), repeat, QPointer<QObject>(context),
                         std::move(callback)};
    // Cancelling erases by id, which does nothing once a one-shot timer has fired.
    return ClockTimer([this, id] { m_timers.erase(id); });
  }

  // Moves time forward, firing due timers in order.
  void advance(Millis by) {
    const qint64 end = m_now + by.count();
    for (;;) {
      auto due = m_timers.end();
      // Rescans after each callback, so timers started or cancelled by one are seen. On equal due
      // times the strict comparison keeps the lower id, the one started first.
      for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second.at <= end && (due == m_timers.end() || it->second.at < due->second.at)) due = it;
      if (due == m_timers.end()) break;
      // A callback sees its own due time: advancing 100 from 1000 runs a 30 ms timer at 1030.
      m_now = due->second.at;
      const int id = due->first;
      // Copied because the entry may be erased before the call, or by it.
      auto callback = due->second.callback;
      const bool alive = !due->second.context.isNull();
      if (due->second.repeat)
        due->second.at += std::max<qint64>(1, due->second.interval);
      else
        m_timers.erase(due);
      if (alive) callback();
      (void)id;
    }
    m_now = end;
  }

  int activeTimers() const { return int(m_timers.size()); }

private:
  struct Timer {
    qint64 at;
    qint64 interval;
    bool repeat;
    QPointer<QObject> context;
    std::function<void()> callback;
  };
  qint64 m_now = 1000;
  int m_nextId = 0;
  std::map<int, Timer> m_timers;
};
