#include "core/shared/navigation/app_navigator.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/guarded_zone.h"
#include "core/runtime/service_owner.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/shared/navigation/navigation_process_state.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/active_account_change.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/utc_time.h"
#include "core/shared/utils/util.h"

namespace {
// The attached navigator; it detaches itself when it goes. Navigators and
// widgets may reach here while the process closes, after the root is gone.
AppNavigator** navigatorKey() {
  AppRoot* root = AppRoot::currentOrNull();
  return root ? &NavigationProcessState::instance().navigator : nullptr;
}

}  // namespace

struct SessionEndState {
  bool ending = false;
  std::optional<qint64> lastFallbackMs;  // monotonic
  AsyncEvent settled;
};

namespace {

SessionEndState& sessionEndState() { return NavigationProcessState::instance().sessionEnd.get(); }


// logAnomaly keeps references to its arguments while it waits, so they live
// in this frame until it is done.
QCoro::Task<> sessionLogAnomalyTask(QString level, QString message, QString tag, QVariantMap extra) {
  co_await DiagnosticLogService::instance().logAnomaly(level, message, tag, extra);
}

void sessionLogAnomaly(const QString& level, const QString& message, const QString& tag, const QVariantMap& extra = {}) {
  fireAndForget(sessionLogAnomalyTask(level, message, tag, extra), QStringLiteral("session_end.log"));
}

QCoro::Task<> sessionEndRun() {
  auto& state = sessionEndState();
  try {
    co_await AppNavigator::handleSessionExpiredForRouting();
  } catch (...) {
    GuardedZone::report(std::current_exception(), QStringLiteral("session_end"));
  }
  state.ending = false;
  state.settled.notify();
}
}  // namespace

AppNavigator* AppNavigator::key() {
  AppNavigator** key = navigatorKey();
  return key ? *key : nullptr;
}

void AppNavigator::setKey(AppNavigator* navigator) {
  if (AppNavigator** key = navigatorKey()) *key = navigator;
}

void AppNavigator::goRoot(const QString& route) {
  if (auto* nav = key()) nav->pushNamedAndRemoveAll(route);
}

bool AppNavigator::isSessionEnding() { return sessionEndState().ending; }

bool AppNavigator::routeSessionEndGuarded() {
  auto& state = sessionEndState();
  if (state.ending) return false;
  if (state.lastFallbackMs && Clock::instance().monotonicMs() - *state.lastFallbackMs < fallbackQuietMs) return false;
  state.ending = true;
  fireAndForget(sessionEndRun(), QStringLiteral("session_end"));
  return true;
}

void AppNavigator::toLoginClearingHistory() { routeSessionEndGuarded(); }

QCoro::Task<> AppNavigator::sessionEndSettled() {
  while (sessionEndState().ending) co_await sessionEndState().settled.wait();
}

QCoro::Task<> AppNavigator::handleSessionExpiredForRouting() {
  bool tookOver = false;
  try {
    const std::optional<QString> activeId = co_await AccountStore::getActiveUserId();
    const QString active = activeId.value_or(QString());
    const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
    const QDateTime now = Clock::instance().nowUtc();
    QList<SavedAccount> candidates;
    for (const auto& account : accounts) {
      if (account.userId == active) continue;
      const auto refreshExpiry = UtcTime::parse(account.refreshTokenExpireDate);
      if (refreshExpiry && *refreshExpiry < now) continue;
      candidates.append(account);
    }
    if (!candidates.isEmpty()) {
      QString switchedTo;
      // The same account change as a switch: the old account's connections
      // and state go before another account's session becomes live.
      // Named first: g++ 12 mishandles temporaries inside a co_await expression.
      std::function<QCoro::Task<bool>()> change = [candidates, &switchedTo]() -> QCoro::Task<bool> {
        for (const auto& account : candidates) {
          const bool activated = co_await AccountStore::setActive(account.userId);
          if (activated) {
            switchedTo = account.userId;
            co_return true;
          }
        }
        co_return false;
      };
      tookOver = co_await ActiveAccountChange::run(std::move(change));
      if (tookOver) {
        sessionEndState().lastFallbackMs = Clock::instance().monotonicMs();
        sessionLogAnomaly(QStringLiteral("warn"),
                          QStringLiteral("Session expired on active account; fell back to another signed-in account "
                                         "instead of logging out"),
                          QStringLiteral("auth.account_fallback"), {{QStringLiteral("switchedTo"), switchedTo}});
        goRoot(QStringLiteral("/dashboard"));
      }
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("session_end.fallback"));
    tookOver = false;
  }
  if (tookOver) co_return;
  sessionLogAnomaly(QStringLiteral("error"), QStringLiteral("No usable account remained — navigating to /login"),
                    QStringLiteral("auth.forced_logout"));
  goRoot(QStringLiteral("/login"));
}

QCoro::Task<RecoveryOutcome> AppNavigator::recoverSessionOrRoute() {
  try {
    const bool unrecoverable = co_await AuthStorage::isSessionUnrecoverable();
    if (unrecoverable) {
      routeSessionEndGuarded();
      co_return RecoveryOutcome::routed;
    }
    const AuthSession session = co_await AuthStorage::read();
    if (Util::isPresent(session.token) && !ApiClient::isExpiredUtc(session.expireDate))
      co_return RecoveryOutcome::recovered;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("session_recovery.read"));
  }
  const RefreshOutcome refresh = co_await ApiClient::tryRefreshToken();
  if (refresh == RefreshOutcome::refreshed) co_return RecoveryOutcome::recovered;
  if (refresh == RefreshOutcome::superseded) {
    // The session this caller failed under is gone. After a switch the
    // change has routed already; after a sign-out the user signs in again.
    const AuthSession now = co_await AuthStorage::read();
    if (!Util::isPresent(now.token)) routeSessionEndGuarded();
    co_return RecoveryOutcome::routed;
  }
  try {
    const AuthSession after = co_await AuthStorage::read();
    if (Util::isPresent(after.token) && Util::isPresent(after.refreshToken)) {
      const bool unrecoverable = co_await AuthStorage::isSessionUnrecoverable();
      if (!unrecoverable) co_return RecoveryOutcome::transient;
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("session_recovery.read"));
  }
  routeSessionEndGuarded();
  co_return RecoveryOutcome::routed;
}
