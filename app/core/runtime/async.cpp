/*
 * Runs tasks detached or as a group, reporting their exceptions to the guarded zone. Each group
 * shares one counter and one completer, and the last task to finish wakes the waiter. With a
 * limit, a timer competes for that completer and the first result stands.
 */
#include "core/runtime/async.h"

namespace {
QCoro::Task<> runGuarded(QCoro::Task<> task, QString site) {
  try {
    co_await std::move(task);
  } catch (...) {
    GuardedZone::report(std::current_exception(), site);
  }
}

struct WaitAllState {
  int pending = 0;
  Completer<bool> done;
  ClockTimer limitTimer;
};

QCoro::Task<> awaitOne(QCoro::Task<> task, std::shared_ptr<WaitAllState> state) {
  try {
    co_await std::move(task);
  } catch (...) {
    GuardedZone::report(std::current_exception(), QStringLiteral("wait_all"));
  }
  if (--state->pending == 0) state->done.complete(true);
}

}  // namespace

void fireAndForget(QCoro::Task<> task, const QString& site) { runGuarded(std::move(task), site); }

QCoro::Task<bool> waitAllWithin(std::vector<QCoro::Task<>> tasks, Millis limit) {
  if (tasks.empty()) co_return true;
  auto state = std::make_shared<WaitAllState>();
  // The full count is set before the loop, because a task that is already finished counts down
  // inside awaitOne() at once; counting up per task could reach zero early.
  state->pending = static_cast<int>(tasks.size());
  for (auto& t : tasks) awaitOne(std::move(t), state);
  if (!state->done.isCompleted()) {
    // A timer rather than a sleep: it must not outlive the wait when every
    // task finishes early.
    std::weak_ptr<WaitAllState> weak = state;
    // The state owns the timer, so a strong reference here would form a cycle.
    state->limitTimer = Clock::instance().startTimer(limit, false, nullptr, [weak] {
      if (auto s = weak.lock()) s->done.complete(false);
    });
  }
  const bool allInTime = co_await state->done.future();
  state->limitTimer.cancel();
  co_return allInTime;
}

QCoro::Task<> waitAll(std::vector<QCoro::Task<>> tasks) {
  if (tasks.empty()) co_return;
  auto state = std::make_shared<WaitAllState>();
  state->pending = static_cast<int>(tasks.size());
  for (auto& t : tasks) awaitOne(std::move(t), state);
  co_await state->done.future();
}
