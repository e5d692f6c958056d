#pragma once

// What asking for push permission gave; none until push registration ran.
// The push-blocked notice of the settings reads it.

#include "core/runtime/value_notifier.h"

#include <optional>

enum class PushPermissionOutcome { unsupported, blocked };

ValueNotifier<std::optional<PushPermissionOutcome>>& pushPermissionOutcome();

// Lets push registration record its outcome here. Desktop push is
// unsupported, so registration only ever records `unsupported`.
void installPushPermissionOutcome();
