#pragma once

// The native side of "halvix/device_resources" for the installed-engine
// detection: "detectEngines" answers the engines whose program is on the
// search path (Ollama on Linux). Every other method is not implemented
// here, so the callers fall back to their own readers.

#include "platform/engine_api.h"

void RegisterEngineDetection(Engine* engine);
