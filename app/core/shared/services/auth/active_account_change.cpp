#include "core/shared/services/auth/active_account_change.h"

#include "core/observability/app_errors.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/clock.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/realtime/realtime_warmup.h"
#include "core/services/session/account_calls.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/company_access.h"
#include "core/shared/services/user_service.h"
#include "core/shared/utils/util.h"


QCoro::Task<> ActiveAccountChange::teardown() {
  // Moving the epoch ends the session: its destructors close what it held,
  // and answers still on the way for it count as superseded. Until the next
  // account's session begins, none is live: what the old one left running
  // (a screen still loading, a timer) cannot speak for it again.
  AuthStorage::leaveAccount();
  co_return;
}

QCoro::Task<bool> ActiveAccountChange::run(std::function<QCoro::Task<bool>()> change, Options options) {
  co_await teardown();
  const quint64 before = AuthStorage::epoch();
  bool changed = false;
  try {
    if (change) changed = co_await change();
  } catch (...) {
    GuardedZone::report(std::current_exception(), QStringLiteral("account_change"));
    changed = false;
  }
  if (!changed) {
    // The account stays what it was: its session begins again.
    AuthStorage::resumeStoredAccount();
    if (options.recoverOnFailure) {
      bool signedIn = false;
      try {
        const AuthSession stayed = co_await AuthStorage::read();
        signedIn = Util::isPresent(stayed.token);
      } catch (...) {
        GuardedZone::report(std::current_exception(), QStringLiteral("account_change.recover"));
      }
      if (signedIn) {
        AccountCalls::current().start();
        RealtimeWarmup::warm();
      }
    }
    co_return false;
  }
  // A change that moved the epoch began the new account's session already,
  // and its services may have started loading since: begin it only when not.
  if (AuthStorage::epoch() == before) AuthStorage::bumpEpoch();
  if (options.restartCalls) AccountCalls::current().start();
  co_return true;
}

QCoro::Task<ActiveAccountChange::SwitchOutcome> ActiveAccountChange::switchToSaved(QString userId) {
  std::function<QCoro::Task<bool>()> change = [userId]() -> QCoro::Task<bool> {
    const bool activated = co_await AccountStore::setActive(userId);
    co_return activated;
  };
  Options options;
  options.restartCalls = false;  // only once the new session is known to be enterable
  options.recoverOnFailure = true;
  const bool switched = co_await run(std::move(change), options);
  if (!switched) {
    try {
      co_await AccountStore::pruneUnrestorable();
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("switcher.prune"));
    }
    co_return SwitchOutcome::notSwitched;
  }
  const bool enterable = co_await enterSwitchedSession();
  if (!enterable) co_return SwitchOutcome::signInAgain;
  UserService::forgetCachedProfile();
  CompanyAccess::reset();
  accountChangeBreadcrumb(QStringLiteral("switch-account: cleared profile/page caches → dashboard"));
  AccountCalls::current().start();
  co_return SwitchOutcome::entered;
}

QCoro::Task<bool> ActiveAccountChange::enterSwitchedSession() {
  ApiClient::beginColdStartGrace();
  const bool hasRefresh = co_await ApiClient::hasRefreshToken();
  if (hasRefresh) co_await ApiClient::tryRefreshToken();
  bool enterable = false;
  try {
    const AuthSession session = co_await AuthStorage::read();
    enterable = AuthStorage::isSwitchedSessionEnterable(session.expireDate, session.refreshToken, session.token);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("account_change.enter_session"));
    enterable = false;
  }
  if (!enterable) ApiClient::endColdStartGrace();
  co_return enterable;
}

QCoro::Task<> ActiveAccountChange::addAccount() {
  try {
    co_await AccountStore::snapshotActiveSession();
  } catch (...) {
    GuardedZone::report(std::current_exception(), QStringLiteral("account_change.add.snapshot"));
  }
  AuthStorage::endRefresh();
  // Ending the session forgets every per-account service (company access,
  // the cached profile and the refresh gate's record among them) and drops
  // late answers for the old account.
  co_await teardown();
  // The stored session is still the account being left, so this is its cache.
  co_await AppDataCache::instance().clearCurrentUser();
  accountChangeBreadcrumb(QStringLiteral("add-account: cleared profile/page caches → login"));
  if (auto* nav = AppNavigator::key())
    nav->pushNamedAndRemoveAll(QStringLiteral("/login"), QVariantMap{{QStringLiteral("fromAddAccount"), true}});
}

void accountChangeBreadcrumb(const QString& message, const QVariantMap& data) {
  if (!AppErrors::isEndpointSet()) return;
  CrashBreadcrumb crumb;
  crumb.timestamp = Clock::instance().nowUtc();
  crumb.message = message;
  crumb.category = QStringLiteral("auth");
  crumb.type = QStringLiteral("navigation");
  crumb.data = data;
  CrashReporter::instance().addBreadcrumb(crumb);
}
