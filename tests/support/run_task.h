#pragma once

// Drives a coroutine from a plain test: runs the event loop until the task
// finishes or `timeout` of real time passes (a stalled task cannot hang the
// test). A task's exception is rethrown here.

#include "core/runtime/clock.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace RunTaskDetail {
template <typename T>
struct Outcome {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
};
struct Unit {};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<std::conditional_t<std::is_void_v<T>, Unit, T>>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->value = Unit{};
    } else {
      out->value = co_await std::move(task);
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}
}  // namespace RunTaskDetail

// The task's value, or nullopt when it did not finish in time.
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task, Millis timeout = Millis(5000)) {
  auto out = std::make_shared<RunTaskDetail::Outcome<T>>();
  RunTaskDetail::collect<T>(std::move(task), out);
  if (!out->done) (void)QTest::qWaitFor([&] { return out->done; }, static_cast<int>(timeout.count()));
  if (out->error) std::rethrow_exception(out->error);
  return out->done ? out->value : std::nullopt;
}

// True when the task finished in time.
inline bool runTask(QCoro::Task<> task, Millis timeout = Millis(5000)) {
  auto out = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
  RunTaskDetail::collect<void>(std::move(task), out);
  if (!out->done) (void)QTest::qWaitFor([&] { return out->done; }, static_cast<int>(timeout.count()));
  if (out->error) std::rethrow_exception(out->error);
  return out->done;
}

// The task's value; a task that does not finish in time fails with
// `TaskStalled`, and one that fails rethrows its exception here.
struct TaskStalled : std::runtime_error {
  TaskStalled() : std::runtime_error("the task did not finish in time") {}
};
template <typename T>
T taskResult(QCoro::Task<T> task, Millis timeout = Millis(5000)) {
  std::optional<T> value = runTask(std::move(task), timeout);
  if (!value) throw TaskStalled();
  return std::move(*value);
}
inline void taskResult(QCoro::Task<> task, Millis timeout = Millis(5000)) {
  if (!runTask(std::move(task), timeout)) throw TaskStalled();
}

// A task started now and driven by the test (fake clock or event loop); its
// value appears once it finished.
template <typename T>
struct Started {
  std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
  bool done() const { return result->has_value(); }
  const T& value() const { return **result; }
};

namespace RunTaskDetail {
template <typename T>
QCoro::Task<> startInto(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
  *out = co_await std::move(task);
}
inline QCoro::Task<> startVoidInto(QCoro::Task<> task, std::shared_ptr<std::optional<bool>> out) {
  co_await std::move(task);
  *out = true;
}
}  // namespace RunTaskDetail

template <typename T>
Started<T> start(QCoro::Task<T> task) {
  Started<T> s;
  RunTaskDetail::startInto<T>(std::move(task), s.result);
  return s;
}

inline Started<bool> startVoid(QCoro::Task<> task) {
  Started<bool> s;
  RunTaskDetail::startVoidInto(std::move(task), s.result);
  return s;
}
