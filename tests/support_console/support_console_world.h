#pragma once

// A signed-in staff member ("staff-1", an Agent) against the console's fake
// backend, with helpers that run a console task to its end on the fake clock.

#include "support/support_console_fake.h"
#include "support/test_world.h"

#include "features/support_console/presentation/controller/support_console_session.h"

#include <QCoreApplication>

#include <memory>

class SupportConsoleWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    fake = std::make_unique<SupportConsoleFake>(backend);
    fake->addStaff("staff-1", "Agent", "Robin Vale", "robin@halvix.test");
    fake->addStaff("lead-1", "Lead");
    signIn("staff-1", "staff-1");
  }
  void TearDown() override {
    fake.reset();
    TestWorld::TearDown();
  }

  // Runs `task` while the event loop turns and the clock moves; false when
  // it did not end in time. A failure it throws is kept in `thrown`.
  bool finish(QCoro::Task<> task, Millis step = Millis(20)) {
    auto state = std::make_shared<Outcome>();
    collect(std::move(task), state);
    const bool done = driveUntil(clock, [&] { return state->done; }, kDriveLimitMs, step);
    thrown = state->thrown;
    return done;
  }
  static QDateTime minutesFrom(const QDateTime& t, int minutes) { return t.addSecs(qint64(minutes) * 60); }

  std::unique_ptr<SupportConsoleFake> fake;
  std::optional<SupportConsoleFailure> thrown;

private:
  struct Outcome {
    bool done = false;
    std::optional<SupportConsoleFailure> thrown;
  };
  static QCoro::Task<> collect(QCoro::Task<> task, std::shared_ptr<Outcome> out) {
    try {
      co_await std::move(task);
    } catch (const SupportConsoleFailure& f) {
      out->thrown = f;
    }
    out->done = true;
  }
};
