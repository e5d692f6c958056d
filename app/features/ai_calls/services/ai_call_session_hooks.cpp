#include "features/ai_calls/services/ai_call_session_hooks.h"

namespace {
bool g_aiCallHooksRegistered = false;
}

void registerAiCallSessionHooks() { g_aiCallHooksRegistered = true; }

bool aiCallSessionHooksRegistered() { return g_aiCallHooksRegistered; }
