#include "core/shared/services/auth/active_account_change.h"

#include "core/runtime/guarded_zone.h"
#include "core/services/account_scope.h"
#include "core/services/calls/call_manager.h"
#include "core/services/calls/caller_name_cache.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/mqtt_service_io.h"
#include "core/services/signalr_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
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
  if (!changed) co_return false;
  // A change that moved the epoch has reset everything already, and the new
  // account's services may have started loading since: reset only when it did not.
  if (AccountScope::isCurrent(before)) AccountScope::resetAll();
  if (options.restartCalls) CallManager::instance().initialize();
  co_return true;
}

void ActiveAccountChange::resetForTests() { accountChangeSteps() = builtInAccountChangeSteps(); }
