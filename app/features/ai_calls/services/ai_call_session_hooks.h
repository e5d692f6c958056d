#pragma once

// The AI call live session starts and stops with the signed-in session.
void registerAiCallSessionHooks();
bool aiCallSessionHooksRegistered();
