#pragma once

// Joins concurrent token refreshes into one. After a success, callers in the
// next 8 s refresh again only when the token still expires soon; after two
// failures in a row, callers fail at once with the last error for 20 s.

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AuthRefreshGate {
public:
  using Refresh = std::function<QCoro::Task<>()>;
  using StillNeeded = std::function<QCoro::Task<bool>()>;

  static constexpr qint64 recentSuccessMs = 8000;
  static constexpr qint64 backOffMs = 20000;
  static constexpr int backOffAfterFailures = 2;

  // Completes when no refresh is needed any more, or when the refresh it
  // joined or started has completed; fails with that refresh's error.
  static QCoro::Task<> run(Refresh refresh, StillNeeded stillNeeded);
  static void reset();

  static bool isInFlight();
  static int consecutiveFailures();

private:
  static QCoro::Task<> start(Refresh refresh);
};

// The gate's record (recent success, back-off) is about one account's
// tokens, so it is kept in the account's session.
class RefreshGateState {
public:
  explicit RefreshGateState(AccountSession::Key) {}
  std::shared_ptr<Completer<bool>> inFlight;
  std::optional<QDateTime> lastSuccessAt;
  std::exception_ptr lastError;
  std::optional<QDateTime> lastFailureAt;
  int consecutiveFailures = 0;
  // A reset starts a new generation; a refresh of an older one no longer
  // touches the gate's record when it ends.
  quint64 generation = 0;

  void clear() {
    inFlight.reset();
    lastSuccessAt.reset();
    lastError = nullptr;
    lastFailureAt.reset();
    consecutiveFailures = 0;
  }
};
