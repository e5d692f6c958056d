/*
 * Creates the notifier empty on first use; every caller shares that instance.
 */
#include "core/services/push_permission_outcome.h"

ValueNotifier<std::optional<PushPermissionOutcome>>& pushPermissionOutcome() {
  static ValueNotifier<std::optional<PushPermissionOutcome>> outcome(std::nullopt);
  return outcome;
}
