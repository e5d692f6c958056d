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
};

QCoro::Task<> awaitOne(QCoro::Task<> task, std::shared_ptr<WaitAllState> state) {
  try {
    co_await std::move(task);
  } catch (...) {
    GuardedZone::report(std::current_exception(), QStringLiteral("wait_all"));
  }
  if (--state->pending == 0) state->done.complete(true);
}

QCoro::Task<> awaitLimit(Millis limit, std::shared_ptr<WaitAllState> state) {
  co_await Clock::instance().sleep(limit);
  state->done.complete(false);
}
}  // namespace

void fireAndForget(QCoro::Task<> task, const QString& site) { runGuarded(std::move(task), site); }

QCoro::Task<bool> waitAllWithin(std::vector<QCoro::Task<>> tasks, Millis limit) {
  if (tasks.empty()) co_return true;
  auto state = std::make_shared<WaitAllState>();
  state->pending = static_cast<int>(tasks.size());
  for (auto& t : tasks) awaitOne(std::move(t), state);
  if (!state->done.isCompleted()) awaitLimit(limit, state);
  co_return co_await state->done.future();
}
