/*
 * Checks when session hooks run and in what order: two named pairs of hooks write into one log,
 * which the tests then compare with the calls they made. Each call to `started` or `ended` is run
 * through `taskResult` before the next is made, so the log shows their order.
 */
#include "core/services/session/session_lifecycle.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <stdexcept>

class SessionLifecycleTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"first", "second"}) {
      const QString n = name;
      SessionLifecycle::registerHooks(
          n,
          [this, n](const QString& id) -> QCoro::Task<> {
            log << n + ":start:" + id;
            co_return;
          },
          [this, n](const QString& id) -> QCoro::Task<> {
            log << n + ":end:" + id;
            co_return;
          });
    }
  }
  QStringList log;
};

// A repeated A and a repeated end log nothing, the empty id reaches no start hook, and both end
// hooks for A run before the first start hook for B.
TEST_F(SessionLifecycleTest, StartsAndEndsInOrderAndOnlyOnChange) {
  taskResult(SessionLifecycle::started("A"));
  taskResult(SessionLifecycle::started("A"));
  taskResult(SessionLifecycle::started(""));
  taskResult(SessionLifecycle::started("B"));
  taskResult(SessionLifecycle::ended());
  taskResult(SessionLifecycle::ended());
  EXPECT_EQ(log, (QStringList{"first:start:A", "second:start:A", "first:end:A", "second:end:A", "first:start:B",
                              "second:start:B", "first:end:B", "second:end:B"}));
}

TEST_F(SessionLifecycleTest, EndedWithoutAUserFiresNothing) {
  taskResult(SessionLifecycle::ended());
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(SessionLifecycleTest, AFailingHookDoesNotStopTheNextOne) {
  // The unreachable `co_return` makes this lambda a coroutine, so its exception comes out of the
  // task.
  SessionLifecycle::registerHooks(
      "first", [](const QString&) -> QCoro::Task<> { throw std::runtime_error("broken"); co_return; },
      [](const QString&) -> QCoro::Task<> { co_return; });
  // Without a `co_return` this is a plain function, so it throws from the call itself, before
  // there is a task.
  SessionLifecycle::registerHooks(
      "sync-throw", [](const QString&) -> QCoro::Task<> { throw std::runtime_error("before any await"); }, {});
  EXPECT_NO_THROW(taskResult(SessionLifecycle::started("A")));
  EXPECT_EQ(log, QStringList{"second:start:A"});  // "first" kept its place, before "second"
}
