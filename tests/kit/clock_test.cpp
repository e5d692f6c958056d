/*
 * Tests the fake clock that other tests rely on: the order in which timers and sleeps fire,
 * cancellation, wall time against monotonic time, and the way it replaces the process-wide clock.
 * Handlers note what fired and at which monotonic time, and the tests compare those notes relative
 * to the start. A ScopedFakeClock is installed for as long as it lives, so code that asks
 * Clock::instance() gets the same clock that the test advances.
 */
#include "support/qt_printers.h"
#include "support/fake_clock.h"

#include "core/runtime/guarded_zone.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <stdexcept>

namespace {

struct Fired {
  QString what;
  qint64 at;
};

QCoro::Task<> sleepThenNote(Millis d, QString what, std::vector<Fired>* log) {
  co_await Clock::instance().sleep(d);
  log->push_back({what, Clock::instance().monotonicMs()});
}

// The second sleep starts while the first deadline is being handled, so it ends at 200 only if the
// clock stands at exactly 100 at that moment, however far one advance() goes.
QCoro::Task<> twoSleeps(std::vector<Fired>* log) {
  co_await Clock::instance().sleep(Millis(100));
  log->push_back({"first", Clock::instance().monotonicMs()});
  co_await Clock::instance().sleep(Millis(100));
  log->push_back({"second", Clock::instance().monotonicMs()});
}

// Turns absolute monotonic times into offsets from the start of the test, since the clock's
// starting value is not assumed to be zero.
std::vector<std::pair<QString, qint64>> relative(const std::vector<Fired>& log, qint64 start) {
  std::vector<std::pair<QString, qint64>> out;
  for (const auto& f : log) out.emplace_back(f.what, f.at - start);
  return out;
}

using Seq = std::vector<std::pair<QString, qint64>>;

// Deadlines are 300, 100, 200 and 100 ms. Advancing by 250 fires b before c, as b was started
// first, then the sleep at 200; a stays pending until a further 50 ms have passed.
TEST(FakeClock, FiresInDeadlineOrderThenStartOrderAtEachDeadline) {
  ScopedFakeClock clock;
  const qint64 t0 = clock.monotonicMs();
  const QDateTime wall0 = clock.nowUtc();
  std::vector<Fired> log;
  QObject ctx;
  auto note = [&](QString what) { return [&log, what] { log.push_back({what, Clock::instance().monotonicMs()}); }; };
  auto a = clock.startTimer(Millis(300), false, &ctx, note("a"));
  auto b = clock.startTimer(Millis(100), false, &ctx, note("b"));
  sleepThenNote(Millis(200), "sleep", &log);
  auto c = clock.startTimer(Millis(100), false, nullptr, note("c"));
  EXPECT_EQ(clock.pendingCount(), 4);

  clock.advance(Millis(250));
  EXPECT_EQ(relative(log, t0), (Seq{{"b", 100}, {"c", 100}, {"sleep", 200}}));
  // The clock ends at the requested 250, not at the last deadline it served, and wall time moves
  // by the same amount.
  EXPECT_EQ(clock.monotonicMs() - t0, 250);
  EXPECT_EQ(wall0.msecsTo(clock.nowUtc()), 250);
  EXPECT_EQ(clock.pendingCount(), 1);

  clock.advance(Millis(50));
  EXPECT_EQ(relative(log, t0).back(), (std::pair<QString, qint64>{"a", 300}));
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(FakeClock, RunsWhatFiringStartsAndReschedulesRepeatingTimers) {
  ScopedFakeClock clock;
  const qint64 t0 = clock.monotonicMs();
  std::vector<Fired> log;
  QObject ctx;
  // Declared outside the callback, because a timer is cancelled when its handle goes away and this
  // one has to last until 150.
  ClockTimer added;
  int repeats = 0;
  auto repeating = clock.startTimer(Millis(100), true, &ctx, [&] {
    log.push_back({"tick", clock.monotonicMs()});
    if (++repeats == 1) {
      added = clock.startTimer(Millis(50), false, &ctx, [&] { log.push_back({"added", clock.monotonicMs()}); });
      sleepThenNote(Millis(0), "zero sleep", &log);  // completes at once
    }
  });
  // Started after the repeating timer, so "first" follows "tick" at 100. At 200 "tick" again comes
  // before "second", since the repeat was set up before the second sleep began.
  twoSleeps(&log);

  clock.advance(Millis(300));
  EXPECT_EQ(relative(log, t0), (Seq{{"tick", 100},
                                    {"zero sleep", 100},
                                    {"first", 100},
                                    {"added", 150},
                                    {"tick", 200},
                                    {"second", 200},
                                    {"tick", 300}}));
  EXPECT_EQ(clock.pendingCount(), 1);  // the repeating timer, due at 400
}

TEST(FakeClock, CancelledTimersAndTimersOfDeadContextsDoNotFire) {
  ScopedFakeClock clock;
  int fired = 0;
  auto count = [&] { ++fired; };
  auto ctx = std::make_unique<QObject>();
  QObject keep;

  auto cancelled = clock.startTimer(Millis(10), false, &keep, count);
  // Cancelling by hand and dropping the handle, as in the next block, have the same effect:
  // neither timer fires.
  cancelled.cancel();
  { auto dropped = clock.startTimer(Millis(10), false, &keep, count); }
  auto orphan = clock.startTimer(Millis(10), true, ctx.get(), count);
  ClockTimer selfStopping;
  // The handle is declared first and assigned afterwards so that the callback can reach it.
  // Without the cancel this timer would fire ten times in 100 ms.
  selfStopping = clock.startTimer(Millis(10), true, &keep, [&] {
    ++fired;
    selfStopping.cancel();
  });
  ctx.reset();
  // The timer of the destroyed context is no longer counted, although its handle still exists;
  // what remains is the one that stops itself.
  EXPECT_EQ(clock.pendingCount(), 1);

  clock.advance(Millis(100));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(clock.pendingCount(), 0);
}

// The deadline is kept in monotonic time. The jump to 2030 fires nothing, and the timer still
// needs its full 1000 ms, after which wall time reads the jump plus one second.
TEST(FakeClock, WallTimeCanJumpWithoutMovingDeadlines) {
  ScopedFakeClock clock;
  const QDateTime jump(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
  int fired = 0;
  auto t = clock.startTimer(Millis(1000), false, nullptr, [&] { ++fired; });
  const qint64 mono = clock.monotonicMs();
  clock.setNowUtc(jump);
  EXPECT_EQ(clock.nowUtc(), jump);
  EXPECT_EQ(clock.monotonicMs(), mono);
  EXPECT_EQ(fired, 0);
  clock.advance(Millis(1000));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(clock.nowUtc(), jump.addMSecs(1000));
  EXPECT_EQ(clock.nowMsSinceEpoch(), jump.addMSecs(1000).toMSecsSinceEpoch());
}

TEST(FakeClock, ThrowingTimerIsReportedAndLaterTimersStillFire) {
  ScopedFakeClock clock;
  std::vector<UncaughtError> reports;
  GuardedZone::setHandler([&](const UncaughtError& e) { reports.push_back(e); });
  bool laterFired = false;
  auto bad = clock.startTimer(Millis(10), false, nullptr, [] { throw std::runtime_error("timer broke"); });
  auto good = clock.startTimer(Millis(20), false, nullptr, [&] { laterFired = true; });
  clock.advance(Millis(50));
  // Removed before the checks, because a failing ASSERT leaves the test at once and the handler
  // refers to the local `reports`.
  GuardedZone::setHandler({});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].error, "timer broke");
  EXPECT_TRUE(laterFired);
}

TEST(FakeClock, ScopedInstallRestoresTheSystemClock) {
  {
    ScopedFakeClock outer;
    EXPECT_EQ(&Clock::instance(), &outer);
    {
      ScopedFakeClock inner;
      EXPECT_EQ(&Clock::instance(), &inner);
    }
    EXPECT_EQ(&Clock::instance(), &outer);
  }
  // With both scopes closed, the clock in place has to be the real one again.
  EXPECT_NE(dynamic_cast<SystemClock*>(&Clock::instance()), nullptr);
}

}  // namespace
