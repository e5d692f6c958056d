#include "core/shared/services/api/auth_refresh_gate.h"

#include "core/runtime/clock.h"
#include "core/services/account_scope.h"

namespace {

struct RefreshGateState {
  std::shared_ptr<Completer<bool>> inFlight;
  std::optional<QDateTime> lastSuccessAt;
  std::exception_ptr lastError;
  std::optional<QDateTime> lastFailureAt;
  int consecutiveFailures = 0;
  // A reset starts a new generation; a refresh of an older one no longer
  // touches the gate's record when it ends.
  quint64 generation = 0;
};

// The gate's record (recent success, back-off) is about one account's tokens.
RefreshGateState& refreshGate() {
  static RefreshGateState state;
  static const AccountScope::Registration scope =
      AccountScope::add(QStringLiteral("AuthRefreshGate"), [] { AuthRefreshGate::reset(); });
  return state;
}

qint64 refreshGateMsSince(const QDateTime& t) { return t.msecsTo(Clock::instance().nowUtc()); }

}  // namespace

void AuthRefreshGate::reset() {
  auto& g = refreshGate();
  const quint64 next = g.generation + 1;
  g = RefreshGateState{};
  g.generation = next;
}

bool AuthRefreshGate::isInFlight() { return static_cast<bool>(refreshGate().inFlight); }

int AuthRefreshGate::consecutiveFailures() { return refreshGate().consecutiveFailures; }

QCoro::Task<> AuthRefreshGate::start(Refresh refresh) {
  auto& g = refreshGate();
  auto flight = std::make_shared<Completer<bool>>();
  const quint64 generation = g.generation;
  g.inFlight = flight;

  std::exception_ptr error;
  try {
    co_await refresh();
  } catch (...) {
    error = std::current_exception();
  }

  auto& after = refreshGate();
  if (after.generation == generation) {
    if (after.inFlight == flight) after.inFlight.reset();
    if (error) {
      after.lastError = error;
      after.lastFailureAt = Clock::instance().nowUtc();
      ++after.consecutiveFailures;
    } else {
      after.lastSuccessAt = Clock::instance().nowUtc();
      after.lastError = nullptr;
      after.lastFailureAt.reset();
      after.consecutiveFailures = 0;
    }
  }
  if (error) {
    flight->fail(error);
    std::rethrow_exception(error);
  }
  flight->complete(true);
}

QCoro::Task<> AuthRefreshGate::run(Refresh refresh, StillNeeded stillNeeded) {
  for (;;) {
    auto& g = refreshGate();
    if (!g.inFlight && g.lastFailureAt && g.lastError && g.consecutiveFailures >= backOffAfterFailures &&
        refreshGateMsSince(*g.lastFailureAt) < backOffMs)
      std::rethrow_exception(g.lastError);

    if (!g.inFlight && (!g.lastSuccessAt || refreshGateMsSince(*g.lastSuccessAt) >= recentSuccessMs)) {
      co_await start(refresh);
      co_return;
    }

    if (auto waited = g.inFlight) {
      std::exception_ptr error;
      try {
        co_await waited->future();
      } catch (...) {
        error = std::current_exception();
      }
      const auto& now = refreshGate();
      if (now.inFlight && now.inFlight != waited) continue;
      if (error) std::rethrow_exception(error);
    }

    const bool needed = co_await stillNeeded();
    if (!needed) co_return;
    if (!refreshGate().inFlight) {
      co_await start(refresh);
      co_return;
    }
  }
}
