#pragma once

// The native side of "halvix/host_keepalive": while the application hosts
// AI ("begin" to "end") the computer is kept from idle sleep. On Linux this
// is a logind "sleep:idle" inhibitor, taken when the system bus answers.

#include "platform/engine_api.h"

void RegisterHostKeepAlive(Engine* engine);
