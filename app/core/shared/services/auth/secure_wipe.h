#pragma once

// Removing secrets within a fixed time budget, and time limits for single
// secure-storage calls.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/storage/secure_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

// The outcome of a secure wipe: the keys that may still hold a value (in wipe
// order) and the first error met.
struct SecureWipeResult {
  QStringList residual;
  std::optional<QString> error;

  bool secureStoreCleared() const { return residual.isEmpty(); }
  // For logs only.
  QString toString() const;
};

// The whole list shares one 5-second budget; each storage call gets 2 seconds.
// Reports keys that resist instead of throwing.
QCoro::Task<SecureWipeResult> secureWipe(SecureStore& store, QStringList keys);

namespace SecureCall {

inline constexpr Millis wipeBudget{5000};
inline constexpr Millis wipeCallLimit{2000};

QObject* timerContext();
SecureStoreException timeoutError(const QString& what);

namespace detail {
template <typename T>
QCoro::Task<> forward(QCoro::Task<T> task, Completer<T> done) {
  try {
    done.complete(co_await std::move(task));
  } catch (...) {
    done.fail(std::current_exception());
  }
}

inline QCoro::Task<> forwardVoid(QCoro::Task<> task, Completer<std::monostate> done) {
  try {
    co_await std::move(task);
    done.complete(std::monostate{});
  } catch (...) {
    done.fail(std::current_exception());
  }
}
}  // namespace detail

// Awaits `task` for at most `limit` (a minute while SecureStorePatience is
// held); past it fails with a timeout SecureStoreException naming `what`. A
// late task runs on and is ignored.
template <typename T>
QCoro::Task<T> within(QCoro::Task<T> task, Millis limit, QString what) {
  Completer<T> done;
  detail::forward<T>(std::move(task), done);
  ClockTimer timer;
  if (!done.isCompleted()) {
    timer = Clock::instance().startTimer(SecureStorePatience::limitFor(limit), false, timerContext(), [done, what]() mutable {
      done.fail(std::make_exception_ptr(timeoutError(what)));
    });
  }
  co_return co_await done.future();
}

inline QCoro::Task<> within(QCoro::Task<> task, Millis limit, QString what) {
  Completer<std::monostate> done;
  detail::forwardVoid(std::move(task), done);
  ClockTimer timer;
  if (!done.isCompleted()) {
    timer = Clock::instance().startTimer(SecureStorePatience::limitFor(limit), false, timerContext(), [done, what]() mutable {
      done.fail(std::make_exception_ptr(timeoutError(what)));
    });
  }
  co_await done.future();
}

}  // namespace SecureCall
