#include "core/shared/services/auth/active_account_change.h"

#include "core/observability/app_errors.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/clock.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/account_scope.h"
#include "core/services/calls/call_manager.h"
#include "core/services/calls/call_history_store.h"
#include "core/services/calls/caller_name_cache.h"
#include "core/services/calls/missed_call_service.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/mqtt_service_io.h"
#include "core/services/realtime_warmup.h"
#include "core/services/signalr_service.h"
#include "core/services/unread_service.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/auth_refresh_gate.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/utils/util.h"
#include "features/ai_host/services/ai_host_service.h"

#include <QMap>

namespace {
struct AccountChangeSteps {
  QMap<ActiveAccountChange::Teardown, ActiveAccountChange::Step> teardown;
};

AccountChangeSteps builtInAccountChangeSteps() {
  using T = ActiveAccountChange::Teardown;
  AccountChangeSteps s;
  s.teardown.insert(T::deviceHubs, []() -> QCoro::Task<> { co_await SignalRService::disconnectAll(); });
  s.teardown.insert(T::cameraFrames, []() -> QCoro::Task<> {
    CameraFrameService::instance().disconnect();
    co_return;
  });
  s.teardown.insert(T::mqtt, []() -> QCoro::Task<> {
    MqttService::instance().disconnect();
    co_return;
  });
  s.teardown.insert(T::callHub, []() -> QCoro::Task<> {
    CallManager::instance().reconnectForAccountSwitch();
    co_return;
  });
  s.teardown.insert(T::directMessageHub, []() -> QCoro::Task<> { co_await DMSSignalRService::instance().disconnect(); });
  s.teardown.insert(T::aiHost, []() -> QCoro::Task<> { co_await AiHostService::instance().stop(); });
  s.teardown.insert(T::callerNames, []() -> QCoro::Task<> {
    CallerNameCache::instance().clear();
    co_return;
  });
  // These also reset with the account scope; emptied here too so that
  // nothing of the old account shows while the change runs.
  s.teardown.insert(T::callHistory, []() -> QCoro::Task<> {
    CallHistoryStore::instance().reset();
    co_return;
  });
  s.teardown.insert(T::missedCalls, []() -> QCoro::Task<> {
    MissedCallService::instance().reset();
    co_return;
  });
  s.teardown.insert(T::unreadCounts, []() -> QCoro::Task<> {
    UnreadService::instance().reset();
    co_return;
  });
  return s;
}

AccountChangeSteps& accountChangeSteps() {
  static AccountChangeSteps steps = builtInAccountChangeSteps();
  return steps;
}

template <typename Map>
QCoro::Task<> runAccountChangeSteps(Map steps, QString site) {
  for (auto it = steps.begin(); it != steps.end(); ++it) {
    try {
      if (it.value()) co_await it.value()();
    } catch (...) {
      GuardedZone::report(std::current_exception(), site);
    }
  }
}
}  // namespace

void ActiveAccountChange::setTeardown(Teardown slot, Step step) {
  if (step)
    accountChangeSteps().teardown.insert(slot, std::move(step));
  else
    accountChangeSteps().teardown.remove(slot);
}

// The steps are copied first: one may register another while they run.
QCoro::Task<> ActiveAccountChange::teardown() {
  auto steps = runAccountChangeSteps(accountChangeSteps().teardown, QStringLiteral("account_change.teardown"));
  co_await std::move(steps);
}

QList<ActiveAccountChange::Teardown> ActiveAccountChange::registeredTeardown() { return accountChangeSteps().teardown.keys(); }

QCoro::Task<bool> ActiveAccountChange::run(std::function<QCoro::Task<bool>()> change, Options options) {
  co_await teardown();
  const quint64 before = AccountScope::epoch();
  bool changed = false;
  try {
    if (change) changed = co_await change();
  } catch (...) {
    GuardedZone::report(std::current_exception(), QStringLiteral("account_change"));
    changed = false;
  }
  if (!changed) {
    if (options.recoverOnFailure) {
      bool signedIn = false;
      try {
        const AuthSession stayed = co_await AuthStorage::read();
        signedIn = Util::isPresent(stayed.token);
      } catch (...) {
        GuardedZone::report(std::current_exception(), QStringLiteral("account_change.recover"));
      }
      if (signedIn) {
        CallManager::instance().initialize();
        RealtimeWarmup::warm();
      }
    }
    co_return false;
  }
  // A change that moved the epoch has reset everything already, and the new
  // account's services may have started loading since: reset only when it did not.
  if (AccountScope::isCurrent(before)) AccountScope::resetAll();
  if (options.restartCalls) CallManager::instance().initialize();
  co_return true;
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
  co_await teardown();
  AuthRefreshGate::reset();
  AuthStorage::endRefresh();
  // Moving the epoch forgets every per-account service (company access and
  // the cached profile among them) and drops late answers for the old account.
  AuthStorage::bumpEpoch();
  // The session is still the account being left, so this is its cache.
  co_await AppDataCache::instance().clearCurrentUser();
  accountChangeBreadcrumb(QStringLiteral("add-account: cleared profile/page caches → login"));
  if (auto* nav = AppNavigator::key())
    nav->pushNamedAndRemoveAll(QStringLiteral("/login"), QVariantMap{{QStringLiteral("fromAddAccount"), true}});
}

void ActiveAccountChange::resetForTests() { accountChangeSteps() = builtInAccountChangeSteps(); }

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
