#pragma once

// Small building blocks for asynchronous flows on the UI thread.
//
// Two QCoro 0.8 traps: `co_return member;` (any non-const lvalue of the
// result type) moves from it, so return a copy (`co_return T(member);`); and
// a coroutine's reference parameters dangle once the caller's temporaries
// are gone, so take by value what is used after the first co_await.

#include "core/runtime/clock.h"
#include "core/runtime/guarded_zone.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// Starts `task` without awaiting it. An exception it throws is handed to the
// guarded zone with `site`; nothing escapes.
void fireAndForget(QCoro::Task<> task, const QString& site);

// Awaits every task, but no longer than `limit`. Late tasks keep running and
// still apply their effects. True when all finished in time.
QCoro::Task<bool> waitAllWithin(std::vector<QCoro::Task<>> tasks, Millis limit);
// Runs every task at once and completes when all have finished; a failure of
// one is reported and does not stop the others.
QCoro::Task<> waitAll(std::vector<QCoro::Task<>> tasks);

// A one-shot completion: any number of coroutines await `future()`, one call
// of complete() or fail() wakes them all. Copies share the same state.
template <typename T>
class Completer {
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

public:
  Completer() : m_state(std::make_shared<State>()) {}

  bool isCompleted() const { return m_state->value.has_value() || m_state->error; }
  const std::optional<T>& value() const { return m_state->value; }

  // False when already completed (the first result wins).
  bool complete(T value) {
    if (isCompleted()) return false;
    m_state->value = std::move(value);
    wake();
    return true;
  }
  bool fail(std::exception_ptr error) {
    if (isCompleted()) return false;
    m_state->error = error;
    wake();
    return true;
  }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->value.has_value() || state->error; }
    void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
    T await_resume() const {
      if (state->error) std::rethrow_exception(state->error);
      return *state->value;
    }
  };
  Awaiter future() const { return Awaiter{m_state}; }

private:
  void wake() {
    auto waiters = std::exchange(m_state->waiters, {});
    for (auto h : waiters) h.resume();
  }
  std::shared_ptr<State> m_state;
};

// A signal that can be awaited repeatedly: every notify() wakes the coroutines
// waiting at that moment.
class AsyncEvent {
public:
  struct Awaiter {
    AsyncEvent* event;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { event->m_waiters.push_back(h); }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{this}; }
  void notify() {
    auto waiters = std::exchange(m_waiters, {});
    for (auto h : waiters) h.resume();
  }
  bool hasWaiters() const { return !m_waiters.empty(); }

private:
  std::vector<std::coroutine_handle<>> m_waiters;
};

// A first-come first-served lock for coroutines: `auto guard = co_await m.lock();`
// A guard may outlive its mutex (its owner went away while the holder was
// suspended): releasing it then does nothing, and the waiters of a destroyed
// mutex are never resumed.
class AsyncMutex {
  struct State {
    bool locked = false;
    std::deque<std::coroutine_handle<>> queue;
  };

public:
  AsyncMutex() : m_state(std::make_shared<State>()) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  class Guard {
  public:
    Guard() = default;
    explicit Guard(std::weak_ptr<State> state) : m_state(std::move(state)) {}
    Guard(Guard&& o) noexcept : m_state(std::exchange(o.m_state, {})) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        m_state = std::exchange(o.m_state, {});
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (auto state = std::exchange(m_state, {}).lock()) AsyncMutex::unlock(*state);
    }

  private:
    std::weak_ptr<State> m_state;
  };

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() noexcept {
      if (state->locked) return false;
      state->locked = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> h) { state->queue.push_back(h); }
    Guard await_resume() noexcept { return Guard(state); }
  };

  Awaiter lock() { return Awaiter{m_state}; }
  bool isLocked() const { return m_state->locked; }

private:
  static void unlock(State& state) {
    if (state.queue.empty()) {
      state.locked = false;
      return;
    }
    auto next = state.queue.front();
    state.queue.pop_front();
    next.resume();  // ownership passes straight to the next waiter
  }
  std::shared_ptr<State> m_state;
};

// Lets a coroutine of an object that is not a QObject see, after an await,
// whether the object still exists:
//   const auto alive = m_alive.watch();
//   co_await ...;
//   if (!alive) co_return;
// A copy of the object gets a token of its own.
class AliveToken {
public:
  class Watch {
  public:
    explicit operator bool() const { return !m_token.expired(); }

  private:
    friend class AliveToken;
    explicit Watch(std::weak_ptr<const char> token) : m_token(std::move(token)) {}
    std::weak_ptr<const char> m_token;
  };

  AliveToken() = default;
  AliveToken(const AliveToken&) {}
  AliveToken& operator=(const AliveToken&) { return *this; }
  Watch watch() const { return Watch(m_token); }

private:
  std::shared_ptr<const char> m_token = std::make_shared<const char>('\0');
};
