#pragma once

// What the process keeps for the core services that keep a state of this computer or of the whole run. Listed in
// the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

#include <QString>

#include <optional>

class ServicesProcessState {
public:
  explicit ServicesProcessState(AppRoot::Key);
  static ServicesProcessState& instance();

  // How the lock screen shows a call, set by the shell once at start.
  KeptState lockedCallSurface;
  // This computer's download rules, the same for every account.
  KeptState autoDownloadRules;
  // This computer's device id.
  QString deviceIdInMemory;
  // The run's id and the current sign-in cycle, for log correlation.
  KeptState authTelemetry;
  // A choice of this computer, kept in its preferences for every account.
  KeptState locationConsent;
  // What the system answered about notifications, for this program.
  KeptState pushPermissionOutcome;
  // The session hooks of long-lived services, registered once for every account.
  KeptState sessionHooks;
  // Spans accounts: the account the session hooks last started for; its hooks end when the next one's begin.
  std::optional<QString> hooksStartedForUserId;
};
