#pragma once

// What the process keeps for the core services that keep a state of this computer or of the whole run. Listed in
// the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/runtime/value_notifier.h"
#include "core/services/app_lock/locked_call_surface.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/shared/services/storage/preference_flag.h"

#include <QString>

#include <optional>

struct AuthTelemetryState;
struct AutoDownloadRules;
struct SessionHooksState;

class ServicesProcessState {
public:
  explicit ServicesProcessState(AppRoot::Key);
  static ServicesProcessState& instance();

  // How the lock screen shows a call, set by the shell once at start.
  LazyState<LockedCallSurface::Builder> lockedCallSurface;
  // This computer's download rules, the same for every account.
  LazyState<AutoDownloadRules> autoDownloadRules;
  // This computer's device id.
  QString deviceIdInMemory;
  // The run's id and the current sign-in cycle, for log correlation.
  LazyState<AuthTelemetryState> authTelemetry;
  // A choice of this computer, kept in its preferences for every account.
  LazyState<PreferenceFlag> locationConsent;
  // What the system answered about notifications, for this program.
  LazyState<ValueNotifier<std::optional<PushPermissionOutcome>>> pushPermissionOutcome;
  // The session hooks of long-lived services, registered once for every account.
  LazyState<SessionHooksState> sessionHooks;
  // Spans accounts: the account the session hooks last started for; its hooks end when the next one's begin.
  std::optional<QString> hooksStartedForUserId;
};
