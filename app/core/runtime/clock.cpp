#include "core/runtime/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace {
Clock* g_clockOverride = nullptr;

SystemClock& systemClock() {
  static SystemClock clock;
  return clock;
}
}  // namespace

Clock& Clock::instance() { return g_clockOverride ? *g_clockOverride : systemClock(); }

void Clock::setInstance(Clock* clock) { g_clockOverride = clock; }

QDateTime SystemClock::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

qint64 SystemClock::monotonicMs() const {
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
    if (!repeat) timer->deleteLater();
    callback();
  });
  timer->start();
  QPointer<QTimer> guard(timer);
  return ClockTimer([guard] {
    if (guard) {
      guard->stop();
      guard->deleteLater();
    }
  });
}
