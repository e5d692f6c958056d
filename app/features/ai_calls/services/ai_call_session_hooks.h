#pragma once

// The AI call live session starts and stops with the signed-in session. The
// live session is not part of this build: registering adds no session hook
// and answers false, and `aiCallSessionHooksRegistered` stays false.
bool registerAiCallSessionHooks();
bool aiCallSessionHooksRegistered();
