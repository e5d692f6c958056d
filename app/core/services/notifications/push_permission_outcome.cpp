/*
 * Returns a reference to the notifier held in the process state, supplying a factory that starts
 * it empty.
 */
#include "core/services/notifications/push_permission_outcome.h"

#include "core/services/services_process_state.h"

ValueNotifier<std::optional<PushPermissionOutcome>>& pushPermissionOutcome() {
  return ServicesProcessState::instance().pushPermissionOutcome.get(
      [] { return ValueNotifier<std::optional<PushPermissionOutcome>>(std::nullopt); });
}
