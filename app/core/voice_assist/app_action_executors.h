#pragma once

// The executors of the app actions that change the app's own look, language
// and the user's settings, and the registry the app shares.

#include "core/voice_assist/app_action_registry.h"

// Sets the executors of the look, the language, the settings, navigation,
// scrolling, the AI provider and calls on `registry`.
void installAppActionExecutors(AppActionRegistry& registry);

// The registry of the process, with its executors installed.
AppActionRegistry& appActionRegistry();
