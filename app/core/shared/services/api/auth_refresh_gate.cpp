#include "core/shared/services/api/auth_refresh_gate.h"

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"

namespace {

RefreshGateState& refreshGate() { return AccountSession::current().get<RefreshGateState>(); }

qint64 refreshGateMsSince(const QDateTime& t) { return t.msecsTo(Clock::instance().nowUtc()); }

}  // namespace

void AuthRefreshGate::reset() {
  auto& g = refreshGate();
  g.clear();
  ++g.generation;
}

bool AuthRefreshGate::isInFlight() { return static_cast<bool>(refreshGate().inFlight); }

int AuthRefreshGate::consecutiveFailures() { return refreshGate().consecutiveFailures; }

QCoro::Task<> AuthRefreshGate::start(Refresh refresh) {
  const SessionGuard account;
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

  // A refresh of an earlier account, or from before a reset, leaves the record alone.
  if (account && refreshGate().generation == generation) {
    auto& after = refreshGate();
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
  // A wait can outlast its account (a refresh that fails while the session
  // ends wakes its waiters inside the teardown): the gate it waited on went
  // with the session, and the next account's gate is not this request's.
  const SessionGuard account;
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
      if (!account) {
        if (error) std::rethrow_exception(error);
        co_return;
      }
      const auto& now = refreshGate();
      if (now.inFlight && now.inFlight != waited) continue;
      if (error) std::rethrow_exception(error);
    }

    const bool needed = co_await stillNeeded();
    if (!account || !needed) co_return;
    if (!refreshGate().inFlight) {
      co_await start(refresh);
      co_return;
    }
  }
}
