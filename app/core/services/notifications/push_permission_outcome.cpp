#include "core/services/notifications/push_permission_outcome.h"

#include "core/runtime/service_owner.h"

ValueNotifier<std::optional<PushPermissionOutcome>>& pushPermissionOutcome() {
  // Process-wide: what the system answered about notifications, for this program.
  return AppRoot::current().value<struct PushPermissionOutcomeTag>(
      [] { return ValueNotifier<std::optional<PushPermissionOutcome>>(std::nullopt); });
}
