/*
 * Resolves the current clock: one installed in the AppRoot, else a shared system clock on Qt's
 * time calls. An installed clock is held by bare pointer, so it must outlive its installation.
 */
#include "core/runtime/clock.h"

#include "core/runtime/service_owner.h"

#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

// The clock a test installed for the process.
class ClockSlot {
public:
  Clock* installed = nullptr;
};

namespace {
SystemClock& systemClock() {
  static SystemClock clock;
  return clock;
}
}  // namespace

// Asked very often: a lookup that makes nothing.
Clock& Clock::instance() {
  if (AppRoot* root = AppRoot::currentOrNull())
    if (ClockSlot* slot = root->find<ClockSlot>(); slot && slot->installed) return *slot->installed;
  return systemClock();
}

void Clock::setInstance(Clock* clock) {
  // Without an AppRoot the call does nothing.
  if (AppRoot* root = AppRoot::currentOrNull()) root->get<ClockSlot>().installed = clock;
}

QDateTime SystemClock::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

qint64 SystemClock::monotonicMs() const {
  // Counting starts at the first call, which reads about 0, so only differences between readings
  // mean anything.
  static QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return started.elapsed();
}

QCoro::Task<> SystemClock::sleep(Millis duration) {
  if (duration.count() <= 0) co_return;
  co_await QCoro::sleepFor(duration);
}

ClockTimer SystemClock::startTimer(Millis interval, bool repeat, QObject* context, std::function<void()> callback) {
  auto* timer = new QTimer(context);
  timer->setSingleShot(!repeat);
  timer->setInterval(interval);
  // Without a context the timer itself is the receiver (connect rejects null).
  QObject* receiver = context ? context : timer;
  QObject::connect(timer, &QTimer::timeout, receiver, [timer, repeat, callback = std::move(callback)] {
    // Queued before the callback, which may destroy the context and this timer with it.
    if (!repeat) timer->deleteLater();
    callback();
  });
  timer->start();
  // The timer can go before its handle, with its context or after a single shot; the guard is then
  // null and cancelling does nothing.
  QPointer<QTimer> guard(timer);
  return ClockTimer([guard] {
    if (guard) {
      guard->stop();
      guard->deleteLater();
    }
  });
}
