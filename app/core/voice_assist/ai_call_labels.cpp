#include "core/voice_assist/ai_call_labels.h"

#include "l10n/app_localizations.h"

#include <QHash>

namespace {

using AiLabelGetter = QString (AppLocalizations::*)() const;

const QHash<QString, AiLabelGetter>& aiBlockedTable() {
  using T = AppLocalizations;
  static const QHash<QString, AiLabelGetter> table = {
      {"no_credits", &T::aiCallsBlockedNoCredits},
      {"no_active_plan", &T::aiCallsBlockedNoActivePlan},
      {"transport_not_in_plan", &T::aiCallsBlockedTransportNotInPlan},
      {"destination_not_allowed", &T::aiCallsBlockedDestinationNotAllowed},
      {"concurrency_limit", &T::aiCallsBlockedConcurrencyLimit},
      {"marketing_calls_blocked", &T::aiCallsBlockedMarketing},
      {"kill_switch", &T::aiCallsBlockedKillSwitch},
      {"entitlement_unavailable", &T::aiCallsBlockedEntitlementUnavailable},
      {"model_not_costed", &T::aiCallsBlockedModelNotCosted},
      {"reason_too_vague", &T::aiCallsBlockedReasonTooVague},
      {"reason_too_long", &T::aiCallsBlockedReasonTooLong},
      {"too_many_points", &T::aiCallsBlockedTooManyPoints},
      {"objective_contains_instructions", &T::aiCallsBlockedObjectiveInstructions},
      {"approval_required", &T::aiCallsBlockedApprovalRequired},
      {"approval_expired", &T::aiCallsBlockedApprovalExpired},
      {"approval_already_used", &T::aiCallsBlockedApprovalAlreadyUsed},
      {"approval_mismatch", &T::aiCallsBlockedApprovalChanged},
      {"approval_callee_mismatch", &T::aiCallsBlockedApprovalChanged},
      {"approval_transport_mismatch", &T::aiCallsBlockedApprovalChanged},
      {"approval_duration_mismatch", &T::aiCallsBlockedApprovalChanged},
      {"approval_rate_mismatch", &T::aiCallsBlockedApprovalChanged},
      {"approval_objective_mismatch", &T::aiCallsBlockedApprovalChanged},
      {"confirmation_unavailable", &T::aiCallsBlockedConfirmationUnavailable},
      {"approvals_not_configured", &T::aiCallsBlockedNotConfigured},
      {"dispatch_failed", &T::aiCallsBlockedDispatchFailed},
      {"ring_bridge_not_configured", &T::aiCallsBlockedRingBridgeNotConfigured},
      {"callee_requires_approval", &T::aiCallsBlockedCalleeRequiresApproval},
      {"group_calls_not_available", &T::aiCallsBlockedGroupNotAvailable},
      {"not_a_member_of_the_room", &T::aiCallsBlockedNotInRoom},
      {"assistant_already_admitted", &T::aiCallsBlockedAssistantAlreadyThere},
      {"removal_unreachable", &T::aiCallsBlockedRemovalUnreachable},
      {"ai_phone_calls_disabled", &T::aiCallsBlockedAiSpokenCallsOff},
      {"global_cost_cap", &T::aiCallsBlockedDailyPlatformCap},
      {"destination_do_not_call", &T::aiCallsBlockedDoNotCall},
      {"suppression_unavailable", &T::aiCallsBlockedSuppressionUnavailable},
      {"suppression_not_checked", &T::aiCallsBlockedSuppressionUnavailable},
      {"suppression_check_mismatch", &T::aiCallsBlockedSuppressionUnavailable},
      {"callee_not_found", &T::aiCallsBlockedCalleeNotFound},
      {"callee_not_active", &T::aiCallsBlockedCalleeNotFound},
      {"callee_number_unknown", &T::aiCallsBlockedCalleeNumberUnknown},
      {"ring_quota_exhausted", &T::aiCallsBlockedRingQuotaExhausted},
      {"contact_not_found", &T::aiCallsBlockedContactNotFound},
      {"contact_ambiguous", &T::aiCallsBlockedContactAmbiguous},
      {"destination_blocked", &T::aiCallsBlockedEmergencyNumber},
      {"no_destination", &T::aiCallsBlockedNoDestination},
      {"ambiguous_destination", &T::aiCallsBlockedNoDestination},
      {"destination_not_priced", &T::aiCallsBlockedDestinationTooExpensive},
      {"destination_rate_above_cap", &T::aiCallsBlockedDestinationTooExpensive},
      {"destination_pricing_unavailable", &T::aiCallsBlockedDestinationTooExpensive},
      {"language_not_supported", &T::aiCallsBlockedLanguageNotSupported},
      {"line_not_found", &T::aiCallsBlockedLineNotFound},
      {"line_use_not_permitted", &T::aiCallsBlockedLineNotPermitted},
      {"line_requires_space", &T::aiCallsBlockedLineRequiresCompany},
      {"company_lines_not_available", &T::aiCallsBlockedCompanyLinesUnavailable},
      {"user_declined", &T::aiCallsBlockedDeclined},
      // What the assistant's admission answers while this build has no AI-call service to admit it.
      {"not_configured", &T::aiCallsBlockedNotConfigured},
  };
  return table;
}

}  // namespace

QString aiCallBlockedLabel(const AppLocalizations& t, const QString& code) {
  const AiLabelGetter getter = aiBlockedTable().value(code, nullptr);
  return getter ? (t.*getter)() : t.aiCallsBlockedUnknown();
}

QString aiCallBlockedLabel(const AppLocalizations& t, const std::optional<QString>& code) {
  return aiCallBlockedLabel(t, code.value_or(QString()));
}

QString AiCallTransportL10n::localizedLabel(AiCallTransport transport, const AppLocalizations& t) {
  return transport == AiCallTransport::pstn ? t.aiCallsTransportPhone() : t.aiCallsTransportServer();
}

QString AiCallStateL10n::localizedLabel(AiCallState state, const AppLocalizations& t) {
  switch (state) {
    case AiCallState::ringing: return t.aiCallsStateRinging();
    case AiCallState::aiSpeaking: return t.aiCallsStateAiSpeaking();
    case AiCallState::calleeSpeaking: return t.aiCallsStateCalleeSpeaking();
    case AiCallState::wrappingUp: return t.aiCallsStateWrappingUp();
    case AiCallState::ended: break;
  }
  return t.aiCallsEnded();
}

QString AiCallEndReasonL10n::localizedLabel(AiCallEndReason reason, const AppLocalizations& t) {
  switch (reason) {
    case AiCallEndReason::objectiveMet: return t.aiCallsEndObjectiveMet();
    case AiCallEndReason::objectiveUnachievable: return t.aiCallsEndObjectiveUnachievable();
    case AiCallEndReason::voicemail: return t.aiCallsEndVoicemail();
    case AiCallEndReason::maxDuration: return t.aiCallsEndMaxDuration();
    case AiCallEndReason::noProgress: return t.aiCallsEndNoProgress();
    case AiCallEndReason::creditExhausted: return t.aiCallsEndCreditExhausted();
    case AiCallEndReason::entitlementRevoked: return t.aiCallsEndEntitlementRevoked();
    case AiCallEndReason::calleeHungUp: return t.aiCallsEndCalleeHungUp();
    case AiCallEndReason::userHungUp: return t.aiCallsEndUserHungUp();
    case AiCallEndReason::doNotCall: return t.aiCallsEndDoNotCall();
    case AiCallEndReason::noAnswer: return t.aiCallsEndNoAnswer();
    case AiCallEndReason::deadAir: return t.aiCallsEndDeadAir();
    case AiCallEndReason::screeningTimeout: return t.aiCallsEndScreeningTimeout();
    case AiCallEndReason::watchdog: return t.aiCallsEndWatchdog();
    case AiCallEndReason::unknown: break;
  }
  return t.aiCallsEnded();
}

QString AiAnswerPolicyL10n::localizedDescription(AiAnswerPolicy policy, const AppLocalizations& t) {
  switch (policy) {
    case AiAnswerPolicy::never: break;
    case AiAnswerPolicy::askMe: return t.aiCallsPolicyAskMeDetail();
    case AiAnswerPolicy::afterRings: return t.aiCallsPolicyAfterRingsDetail();
    case AiAnswerPolicy::whenDeclined: return t.aiCallsPolicyWhenDeclinedDetail();
    case AiAnswerPolicy::always: return t.aiCallsPolicyAlwaysDetail();
  }
  return t.aiCallsPolicyNeverDetail();
}
