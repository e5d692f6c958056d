/*
 * Tests the coroutine helpers: waiting for tasks within a limit, reporting exceptions nobody
 * awaits, and the Completer, AsyncEvent and AsyncMutex primitives. Small coroutines write what
 * happens to them into a log or a result owned by the test, which then compares order and times.
 * QCoro tasks start running when they are called, so a bare call runs up to its first suspension
 * and goes on later without its Task object. Time mostly comes from ScopedFakeClock, where nothing
 * fires until the test calls advance. The logs and results are passed by pointer and must outlive
 * the coroutines.
 */
#include "support/qt_printers.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <set>
#include <stdexcept>

namespace {

// Collects what reaches GuardedZone during a test. The aliases further down reuse it under other
// suite names.
class GuardedZoneSpy : public ::testing::Test {
protected:
  void SetUp() override {
    GuardedZone::setHandler([this](const UncaughtError& e) { reports.push_back(e); });
  }
  // The handler captures this fixture, so it has to be removed before the fixture is destroyed.
  void TearDown() override { GuardedZone::setHandler({}); }
  std::vector<UncaughtError> reports;
};

// --- waitAllWithin ------------------------------------------------------------

struct StartupTask {
  int ms;
  bool throws;
};

// The step is taken by value because the coroutine outlives the call. A throwing step fails after
// its sleep and never adds its index, so `applied` lists just the steps that succeeded.
QCoro::Task<> startupStep(StartupTask step, int index, std::vector<int>* applied) {
  co_await Clock::instance().sleep(Millis(step.ms));
  if (step.throws) throw std::runtime_error("step failed");
  applied->push_back(index);
}

QCoro::Task<> waitAndNote(std::vector<QCoro::Task<>> tasks, Millis limit, std::optional<bool>* result, qint64* at) {
  *result = co_await waitAllWithin(std::move(tasks), limit);
  *at = Clock::instance().monotonicMs();
}

using WaitAllWithin = GuardedZoneSpy;

// The limit is 3000 ms in each case. With steps of 100, 2900 and 0 ms the wait ends with the
// slowest, at 2900; with one of 5000 ms it gives up at 3000 and answers false. A step that throws
// at 100 counts as finished, so that wait ends at 200 with true and one report.
TEST_F(WaitAllWithin, ReturnsAtTheLimitAndLetsLateTasksFinish) {
  struct Case {
    const char* name;
    std::vector<StartupTask> tasks;
    bool inTime;
    qint64 returnsAt;  // ms after the start
    int reported;
  };
  const std::vector<Case> cases = {
      {"all in time", {{100, false}, {2900, false}, {0, false}}, true, 2900, 0},
      {"one late", {{100, false}, {5000, false}, {200, false}}, false, 3000, 0},
      {"a throwing task does not fail the wait", {{100, true}, {200, false}}, true, 200, 1},
      {"nothing to wait for", {}, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    ScopedFakeClock clock;
    const qint64 t0 = clock.monotonicMs();
    std::vector<int> applied;
    std::vector<QCoro::Task<>> tasks;
    // The sleeps begin here, as each task runs at once up to its first await; the wait below
    // therefore starts at the same fake time.
    for (size_t i = 0; i < c.tasks.size(); ++i) tasks.push_back(startupStep(c.tasks[i], int(i), &applied));
    std::optional<bool> result;
    qint64 at = -1;
    waitAndNote(std::move(tasks), Millis(3000), &result, &at);

    clock.advance(Millis(3000));
    // An empty result would mean that the wait has not returned; the assertion also guards the
    // dereference below.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.inTime);
    EXPECT_EQ(at - t0, c.returnsAt);

    // Late tasks still run to completion and apply their effects.
    clock.advance(Millis(10000));
    // Counts the steps that don't throw: three for "all in time", one for the case with a throwing
    // step.
    int expectApplied = 0;
    for (const auto& t : c.tasks) expectApplied += t.throws ? 0 : 1;
    EXPECT_EQ(int(applied.size()), expectApplied);
    EXPECT_EQ(int(reports.size()), c.reported);
    // Neither a sleep nor the limit timer may be left behind.
    EXPECT_EQ(clock.pendingCount(), 0);
  }
}

// Time moves by 10 ms of the 3000, so a pending count of zero can only mean that the limit timer
// was cancelled when the task finished.
TEST_F(WaitAllWithin, LimitTimerDoesNotOutliveAnEarlyFinish) {
  ScopedFakeClock clock;
  std::vector<int> applied;
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(startupStep({10, false}, 0, &applied));
  std::optional<bool> result;
  qint64 at = 0;
  waitAndNote(std::move(tasks), Millis(3000), &result, &at);
  clock.advance(Millis(10));
  EXPECT_EQ(result, std::optional<bool>(true));
  EXPECT_EQ(clock.pendingCount(), 0);
}

// The start-up shape: the environment switch of a late task lands after the
// wait gave up, and nothing else blocks on it.
QCoro::Task<> switchEnvironment(QString* env) {
  // 4500 ms lies beyond the 3000 ms limit: the wait answers false at 3000 with the old value still
  // in place, and the further 1500 ms bring the switch.
  co_await Clock::instance().sleep(Millis(4500));
  *env = "staging";
}

TEST_F(WaitAllWithin, LateStartupTaskStillSwitchesTheEnvironment) {
  ScopedFakeClock clock;
  QString env = "production";
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(switchEnvironment(&env));
  std::optional<bool> result;
  qint64 at = 0;
  waitAndNote(std::move(tasks), Millis(3000), &result, &at);
  clock.advance(Millis(3000));
  EXPECT_EQ(result, std::optional<bool>(false));
  EXPECT_EQ(env, "production");
  clock.advance(Millis(1500));
  EXPECT_EQ(env, "staging");
}

// --- fireAndForget and event handlers ----------------------------------------

QCoro::Task<> throwsAtOnce() {
  // The co_return after the throw makes this a coroutine, so the exception is kept in the task.
  // Without it the throw would leave the call itself, before fireAndForget had a task to look
  // after.
  throw std::runtime_error("failed before its first await");
  co_return;
}

QCoro::Task<> throwsAfterSleep() {
  co_await Clock::instance().sleep(Millis(50));
  throw std::logic_error("failed after a sleep");
}

using FireAndForget = GuardedZoneSpy;

TEST_F(FireAndForget, HandsEscapingExceptionsToTheZoneWithTheirSite) {
  ScopedFakeClock clock;
  fireAndForget(throwsAtOnce(), "site.sync");
  fireAndForget(throwsAfterSleep(), "site.async");
  // The first failure is reported during the call to fireAndForget, without any time passing; the
  // second needs the 50 ms sleep to end.
  ASSERT_EQ(reports.size(), 1u);
  clock.advance(Millis(50));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].site, "site.sync");
  EXPECT_EQ(reports[0].error, "failed before its first await");
  EXPECT_EQ(reports[1].site, "site.async");
  EXPECT_EQ(reports[1].error, "failed after a sleep");
}

using EventHandlerErrors = GuardedZoneSpy;

// Throws from a queued call, a zero timer and a clock timer. Each has to arrive under the site
// "event_handler" while the loop keeps running. No fake clock is installed here, so real time
// passes.
TEST_F(EventHandlerErrors, AreCaughtByTheApplicationAndTheLoopGoesOn) {
  QObject ctx;
  QMetaObject::invokeMethod(&ctx, [] { throw std::runtime_error("queued call broke"); }, Qt::QueuedConnection);
  QTimer::singleShot(0, &ctx, [] { throw std::runtime_error("timer slot broke"); });
  auto clockTimer = Clock::instance().startTimer(Millis(1), false, nullptr, [] { throw std::runtime_error("clock timer broke"); });
  bool after = false;
  // Due later than the three throwing handlers, so its flag shows that the loop survived them.
  QTimer::singleShot(20, &ctx, [&] { after = true; });
  (void)QTest::qWaitFor([&] { return after; }, 5000);

  EXPECT_TRUE(after);
  // A set, because the order in which the three handlers run does not matter here.
  std::set<QString> errors;
  for (const auto& r : reports) {
    EXPECT_EQ(r.site, "event_handler");
    errors.insert(r.error);
  }
  EXPECT_EQ(errors, (std::set<QString>{"queued call broke", "timer slot broke", "clock timer broke"}));
}

// --- Completer, AsyncEvent, AsyncMutex ---------------------------------------

QCoro::Task<> awaitCompleter(Completer<int> c, QString name, QStringList* log) {
  // Logs a value as "a=7" and a failure as "x!gone". The Completer is taken by value, and its
  // copies share one result: completing the test's own copy wakes this one.
  try {
    const int v = co_await c.future();
    *log << QStringLiteral("%1=%2").arg(name).arg(v);
  } catch (const std::exception& e) {
    *log << QStringLiteral("%1!%2").arg(name, QString::fromUtf8(e.what()));
  }
}

TEST(Completer, WakesEveryWaiterOnceAndTheFirstResultWins) {
  QStringList log;
  Completer<int> c;
  awaitCompleter(c, "a", &log);
  awaitCompleter(c, "b", &log);
  EXPECT_TRUE(log.isEmpty());
  // The waiters resume inside complete(), which is why the log can be compared without running an
  // event loop. Later results are refused with false, and someone who awaits afterwards gets the
  // first value at once.
  EXPECT_TRUE(c.complete(7));
  EXPECT_FALSE(c.complete(8));
  EXPECT_FALSE(c.fail(std::make_exception_ptr(std::runtime_error("late"))));
  awaitCompleter(c, "late", &log);
  EXPECT_EQ(log, (QStringList{"a=7", "b=7", "late=7"}));

  QStringList failed;
  Completer<int> f;
  awaitCompleter(f, "x", &failed);
  // A failure is kept in the same way: it is thrown to the waiter already there and to one that
  // comes later.
  f.fail(std::make_exception_ptr(std::runtime_error("gone")));
  awaitCompleter(f, "y", &failed);
  EXPECT_EQ(failed, (QStringList{"x!gone", "y!gone"}));
}

QCoro::Task<> awaitEventTimes(AsyncEvent* e, QString name, int times, QStringList* log) {
  for (int i = 0; i < times; ++i) {
    co_await e->wait();
    *log << QStringLiteral("%1%2").arg(name).arg(i);
  }
}

TEST(AsyncEvent, NotifyWakesOnlyThoseWaitingAtThatMoment) {
  AsyncEvent e;
  QStringList log;
  awaitEventTimes(&e, "a", 2, &log);  // waits again right after waking
  // "a" wakes, logs a0 and waits again within this call. The new wait is not served by the same
  // notify, otherwise a1 would appear here too.
  e.notify();
  EXPECT_EQ(log, QStringList{"a0"});
  awaitEventTimes(&e, "b", 1, &log);
  e.notify();
  EXPECT_EQ(log, (QStringList{"a0", "a1", "b0"}));
  EXPECT_FALSE(e.hasWaiters());
}

// The guard lives until the coroutine ends, so the lock passes on after the "-" entry has been
// written.
QCoro::Task<> holdLock(AsyncMutex* m, QString name, Millis hold, QStringList* log) {
  auto guard = co_await m->lock();
  *log << name + "+";
  co_await Clock::instance().sleep(hold);
  *log << name + "-";
}

QCoro::Task<> releaseEarly(AsyncMutex* m, QStringList* log) {
  auto guard = co_await m->lock();
  *log << "early+";
  // The move hands ownership to `moved`, and releasing that one frees the lock long before the
  // coroutine ends. The last sleep therefore runs without the lock.
  AsyncMutex::Guard moved = std::move(guard);
  moved.release();
  *log << "early-";
  co_await Clock::instance().sleep(Millis(1000));
  *log << "early done";
}

// "a" gets the lock at once, and b, early and c queue up. At 100 ms a hands over to b, at 200 ms b
// hands over to early, whose release lets c run from start to end before early goes on.
TEST(AsyncMutex, GrantsTheLockInRequestOrder) {
  ScopedFakeClock clock;
  AsyncMutex m;
  QStringList log;
  holdLock(&m, "a", Millis(100), &log);
  holdLock(&m, "b", Millis(100), &log);
  releaseEarly(&m, &log);
  holdLock(&m, "c", Millis(0), &log);
  EXPECT_EQ(log, QStringList{"a+"});
  EXPECT_TRUE(m.isLocked());
  clock.advance(Millis(100));
  EXPECT_EQ(log, (QStringList{"a+", "a-", "b+"}));
  clock.advance(Millis(100));
  // Releasing hands the lock over at once: c runs inside early's release().
  EXPECT_EQ(log, (QStringList{"a+", "a-", "b+", "b-", "early+", "c+", "c-", "early-"}));
  EXPECT_FALSE(m.isLocked());
  clock.advance(Millis(1000));
  EXPECT_EQ(log.last(), "early done");
}

}  // namespace
