#pragma once

// Joins concurrent token refreshes into one. After a success, callers in the
// next 8 s refresh again only when the token still expires soon; after two
// failures in a row, callers fail at once with the last error for 20 s.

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
