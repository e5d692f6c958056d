#pragma once

// Small helpers of the navigation tests.

#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Collects a route's result in the background.
class PendingResult {
public:
  explicit PendingResult(QCoro::Task<QVariant> task) : m_state(std::make_shared<State>()) {
    collect(std::move(task), m_state);
  }
  bool done() const { return m_state->done; }
  QVariant value() const { return m_state->value; }

private:
  struct State {
    bool done = false;
    QVariant value;
  };
  static QCoro::Task<> collect(QCoro::Task<QVariant> task, std::shared_ptr<State> state) {
    state->value = co_await std::move(task);
    state->done = true;
  }
  std::shared_ptr<State> m_state;
};

// Turns the event loop and fires what is due on the fake clock until `done`
// or `limit` of real time passed.
inline bool settleUntil(FakeClock& clock, const std::function<bool()>& done, int limitMs = 5000) {
  return QTest::qWaitFor(
      [&] {
        clock.advance(Millis(0));
        QCoreApplication::processEvents();
        return done();
      },
      limitMs);
}

inline void settle(FakeClock& clock) {
  for (int i = 0; i < 5; ++i) {
    clock.advance(Millis(0));
    QCoreApplication::processEvents();
  }
}

template <typename T>
T runTaskValue(QCoro::Task<T> task) {
  auto value = runTask(std::move(task));
  EXPECT_TRUE(value.has_value()) << "the task did not finish";
  return value.value_or(T{});
}
