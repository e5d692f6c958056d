/*
 * Ties the live AI calls to the session lifecycle with one start hook and one stop hook, and notes
 * in a process-wide flag that registration has run.
 */
#include "features/ai_calls/services/ai_call_session_hooks.h"

#include "core/services/session/session_lifecycle.h"
#include "features/ai_calls/live/ai_call_live.h"

namespace {
bool aiCallHooksAreRegistered = false;
}  // namespace

bool registerAiCallSessionHooks() {
  SessionLifecycle::registerHooks(
      QStringLiteral("ai_calls.live"), [](QString) -> QCoro::Task<> { return AiCallLive::start(); },
      [](QString) -> QCoro::Task<> { return AiCallLive::stop(); });
  aiCallHooksAreRegistered = true;
  return true;
}

bool aiCallSessionHooksRegistered() { return aiCallHooksAreRegistered; }
