#pragma once

// A clock that only moves when the test says so. Sleeps and timers fire from
// advance(), in deadline order (ties in the order they were started), with the
// clock standing at each one's deadline while it runs.

#include "core/runtime/clock.h"

#include <QDateTime>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <vector>

class FakeClock : public Clock {
public:
  // Wall time starts at `start`; monotonic time starts at 1'000'000 ms so that
  // code treating 0 as "never" shows up.
  explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC));
  ~FakeClock() override;

  QDateTime nowUtc() const override;
  qint64 monotonicMs() const override;
  QCoro::Task<> sleep(Millis duration) override;
  ClockTimer startTimer(Millis interval, bool repeat, QObject* context, std::function<void()> callback) override;

  // Moves wall time only (a user changing the system clock); monotonic time and
  // pending deadlines stay.
  void setNowUtc(const QDateTime& now);
  // Moves both clocks forward, firing everything that falls due on the way,
  // including what those firings start. advance(Millis(0)) fires what is due now.
  void advance(Millis duration);
  // Sleeps and live timers still waiting.
  int pendingCount() const;

private:
  struct Entry;
  struct SleepAwaiter;
  void schedule(std::shared_ptr<Entry> entry);
  std::shared_ptr<Entry> takeNextDue(qint64 until);

  qint64 m_monotonic = 1'000'000;
  qint64 m_wallOffset = 0;  // wall ms since epoch minus monotonic ms
  quint64 m_nextSeq = 0;
  std::vector<std::shared_ptr<Entry>> m_entries;
};

// Installs a FakeClock as the process clock for its lifetime.
class ScopedFakeClock : public FakeClock {
public:
  ScopedFakeClock();
  explicit ScopedFakeClock(QDateTime start);
  ~ScopedFakeClock() override;
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

private:
  Clock* m_previous = nullptr;
};
