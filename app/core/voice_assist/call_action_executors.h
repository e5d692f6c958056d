#pragma once

// The executors of the call actions: looking a contact up, ringing one with
// the user doing the talking, an AI-spoken call, answering and hanging up.

#include "core/voice_assist/app_action_registry.h"

void installCallActionExecutors(AppActionRegistry& registry);

// Whether the words name the app's own assistant rather than a person.
bool namesTheAssistant(const QString& target);
