#include "core/services/lan/lan_call_trigger.h"

namespace {
bool g_lanCallTriggerAttached = false;
}

void LanCallTrigger::attach() { g_lanCallTriggerAttached = true; }

bool LanCallTrigger::isAttached() { return g_lanCallTriggerAttached; }
