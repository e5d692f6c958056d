#pragma once

// The executors of the app actions that move around the app (navigate,
// go_back, scroll, scroll_to) and the one that picks the AI provider.

#include "core/voice_assist/app_action_registry.h"

void installNavigationActionExecutors(AppActionRegistry& registry);
