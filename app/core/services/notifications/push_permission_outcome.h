#pragma once

// What asking for push permission gave; none until push registration ran.
// The push-blocked notice of the settings reads it.

#include "core/runtime/value_notifier.h"

#include <optional>

enum class PushPermissionOutcome { unsupported, blocked };

// Push registration records its outcome here itself; desktop push is
// unsupported, so it only ever records `unsupported`.
ValueNotifier<std::optional<PushPermissionOutcome>>& pushPermissionOutcome();
