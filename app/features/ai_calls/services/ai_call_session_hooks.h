#pragma once

// The AI call live session starts and stops with the signed-in session:
// registers the hooks "ai_calls.live" with the session lifecycle. A second
// call replaces the first registration. Answers true.
bool registerAiCallSessionHooks();
bool aiCallSessionHooksRegistered();
