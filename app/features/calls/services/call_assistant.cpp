/*
 * Looks up the assistant through its layer port and gives group calls a fallback that ignores the
 * manager passed in.
 */
#include "features/calls/services/call_assistant.h"

#include "core/di/layer_port.h"
#include "features/calls/services/group_call_port.h"
#include "l10n/app_localizations.h"

CallAssistant& CallAssistant::current() { return LayerPort<CallAssistant>::current<CallAssistant>(); }

std::unique_ptr<GroupCallAssistant> CallAssistant::groupAssistant(CallManager&) {
  return GroupCallAssistant::unavailable();
}
