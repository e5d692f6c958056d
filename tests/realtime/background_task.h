#pragma once

// Runs a task in the background while the test moves the clock and turns the
// event loop; records its value or the text of what it threw.

#include <QString>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

template <typename T = void>
class BackgroundTask {
  using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
  struct State {
    bool done = false;
    std::optional<Value> value;
    QString error;
  };

public:
  explicit BackgroundTask(QCoro::Task<T> task) : m_state(std::make_shared<State>()) { run(std::move(task), m_state); }
  bool done() const { return m_state->done; }
  bool wait(int ms = 5000) const {
    return m_state->done || QTest::qWaitFor([s = m_state] { return s->done; }, ms);
  }
  const std::optional<Value>& value() const { return m_state->value; }
  bool failed() const { return m_state->done && !m_state->value; }
  const QString& error() const { return m_state->error; }

private:
  static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> s) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        s->value = true;
      } else {
        s->value = co_await std::move(task);
      }
    } catch (const std::exception& e) {
      s->error = QString::fromUtf8(e.what());
    } catch (...) {
      s->error = QStringLiteral("unknown");
    }
    s->done = true;
  }
  std::shared_ptr<State> m_state;
};
