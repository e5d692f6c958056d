#include "features/calls/services/call_assistant.h"

#include "core/di/layer_port.h"
#include "l10n/app_localizations.h"

CallAssistant& CallAssistant::current() { return LayerPort<CallAssistant>::current<CallAssistant>(); }

QString aiCallBlockedLabel(const AppLocalizations& t, const QString& code) {
  using Getter = QString (AppLocalizations::*)() const;
  struct Entry {
    const char* code;
    Getter text;
  };
  static const Entry table[] = {
      {"no_credits", &AppLocalizations::aiCallsBlockedNoCredits},
      {"no_active_plan", &AppLocalizations::aiCallsBlockedNoActivePlan},
      {"transport_not_in_plan", &AppLocalizations::aiCallsBlockedTransportNotInPlan},
      {"destination_not_allowed", &AppLocalizations::aiCallsBlockedDestinationNotAllowed},
      {"concurrency_limit", &AppLocalizations::aiCallsBlockedConcurrencyLimit},
      {"entitlement_unavailable", &AppLocalizations::aiCallsBlockedEntitlementUnavailable},
      {"model_not_costed", &AppLocalizations::aiCallsBlockedModelNotCosted},
      {"marketing", &AppLocalizations::aiCallsBlockedMarketing},
      {"kill_switch", &AppLocalizations::aiCallsBlockedKillSwitch},
      {"ai_spoken_calls_off", &AppLocalizations::aiCallsBlockedAiSpokenCallsOff},
      {"daily_platform_cap", &AppLocalizations::aiCallsBlockedDailyPlatformCap},
      {"not_configured", &AppLocalizations::aiCallsBlockedNotConfigured},
      {"declined", &AppLocalizations::aiCallsBlockedDeclined},
      {"dispatch_failed", &AppLocalizations::aiCallsBlockedDispatchFailed},
      {"group_not_available", &AppLocalizations::aiCallsBlockedGroupNotAvailable},
      {"not_in_room", &AppLocalizations::aiCallsBlockedNotInRoom},
      {"assistant_already_admitted", &AppLocalizations::aiCallsBlockedAssistantAlreadyThere},
      {"assistant_already_there", &AppLocalizations::aiCallsBlockedAssistantAlreadyThere},
      {"removal_unreachable", &AppLocalizations::aiCallsBlockedRemovalUnreachable},
      {"language_not_supported", &AppLocalizations::aiCallsBlockedLanguageNotSupported},
  };
  for (const Entry& e : table)
    if (code == QLatin1String(e.code)) return (t.*e.text)();
  return t.aiCallsBlockedUnknown();
}
