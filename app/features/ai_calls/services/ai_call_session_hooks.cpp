#include "features/ai_calls/services/ai_call_session_hooks.h"

bool registerAiCallSessionHooks() { return aiCallSessionHooksRegistered(); }

bool aiCallSessionHooksRegistered() { return false; }
