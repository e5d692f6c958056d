#include "core/voice_assist/ai_call_labels.h"

#include "l10n/keys/ai.h"

#include <QHash>

namespace {

using AiLabelGetter = tx::Key<>;

const QHash<QString, AiLabelGetter>& aiBlockedTable() {
  static const QHash<QString, AiLabelGetter> table = {
      {"no_credits", tx::aiCallsBlockedNoCredits},
      {"no_active_plan", tx::aiCallsBlockedNoActivePlan},
      {"transport_not_in_plan", tx::aiCallsBlockedTransportNotInPlan},
      {"destination_not_allowed", tx::aiCallsBlockedDestinationNotAllowed},
      {"concurrency_limit", tx::aiCallsBlockedConcurrencyLimit},
      {"marketing_calls_blocked", tx::aiCallsBlockedMarketing},
      {"kill_switch", tx::aiCallsBlockedKillSwitch},
      {"entitlement_unavailable", tx::aiCallsBlockedEntitlementUnavailable},
      {"model_not_costed", tx::aiCallsBlockedModelNotCosted},
      {"reason_too_vague", tx::aiCallsBlockedReasonTooVague},
      {"reason_too_long", tx::aiCallsBlockedReasonTooLong},
      {"too_many_points", tx::aiCallsBlockedTooManyPoints},
      {"objective_contains_instructions", tx::aiCallsBlockedObjectiveInstructions},
      {"approval_required", tx::aiCallsBlockedApprovalRequired},
      {"approval_expired", tx::aiCallsBlockedApprovalExpired},
      {"approval_already_used", tx::aiCallsBlockedApprovalAlreadyUsed},
      {"approval_mismatch", tx::aiCallsBlockedApprovalChanged},
      {"approval_callee_mismatch", tx::aiCallsBlockedApprovalChanged},
      {"approval_transport_mismatch", tx::aiCallsBlockedApprovalChanged},
      {"approval_duration_mismatch", tx::aiCallsBlockedApprovalChanged},
      {"approval_rate_mismatch", tx::aiCallsBlockedApprovalChanged},
      {"approval_objective_mismatch", tx::aiCallsBlockedApprovalChanged},
      {"confirmation_unavailable", tx::aiCallsBlockedConfirmationUnavailable},
      {"approvals_not_configured", tx::aiCallsBlockedNotConfigured},
      {"dispatch_failed", tx::aiCallsBlockedDispatchFailed},
      {"ring_bridge_not_configured", tx::aiCallsBlockedRingBridgeNotConfigured},
      {"callee_requires_approval", tx::aiCallsBlockedCalleeRequiresApproval},
      {"group_calls_not_available", tx::aiCallsBlockedGroupNotAvailable},
      {"not_a_member_of_the_room", tx::aiCallsBlockedNotInRoom},
      {"assistant_already_admitted", tx::aiCallsBlockedAssistantAlreadyThere},
      {"removal_unreachable", tx::aiCallsBlockedRemovalUnreachable},
      {"ai_phone_calls_disabled", tx::aiCallsBlockedAiSpokenCallsOff},
      {"global_cost_cap", tx::aiCallsBlockedDailyPlatformCap},
      {"destination_do_not_call", tx::aiCallsBlockedDoNotCall},
      {"suppression_unavailable", tx::aiCallsBlockedSuppressionUnavailable},
      {"suppression_not_checked", tx::aiCallsBlockedSuppressionUnavailable},
      {"suppression_check_mismatch", tx::aiCallsBlockedSuppressionUnavailable},
      {"callee_not_found", tx::aiCallsBlockedCalleeNotFound},
      {"callee_not_active", tx::aiCallsBlockedCalleeNotFound},
      {"callee_number_unknown", tx::aiCallsBlockedCalleeNumberUnknown},
      {"ring_quota_exhausted", tx::aiCallsBlockedRingQuotaExhausted},
      {"contact_not_found", tx::aiCallsBlockedContactNotFound},
      {"contact_ambiguous", tx::aiCallsBlockedContactAmbiguous},
      {"destination_blocked", tx::aiCallsBlockedEmergencyNumber},
      {"no_destination", tx::aiCallsBlockedNoDestination},
      {"ambiguous_destination", tx::aiCallsBlockedNoDestination},
      {"destination_not_priced", tx::aiCallsBlockedDestinationTooExpensive},
      {"destination_rate_above_cap", tx::aiCallsBlockedDestinationTooExpensive},
      {"destination_pricing_unavailable", tx::aiCallsBlockedDestinationTooExpensive},
      {"language_not_supported", tx::aiCallsBlockedLanguageNotSupported},
      {"line_not_found", tx::aiCallsBlockedLineNotFound},
      {"line_use_not_permitted", tx::aiCallsBlockedLineNotPermitted},
      {"line_requires_space", tx::aiCallsBlockedLineRequiresCompany},
      {"company_lines_not_available", tx::aiCallsBlockedCompanyLinesUnavailable},
      {"user_declined", tx::aiCallsBlockedDeclined},
      // What the assistant's admission answers while this build has no AI-call service to admit it.
      {"not_configured", tx::aiCallsBlockedNotConfigured},
  };
  return table;
}

}  // namespace

QString aiCallBlockedLabel(const AppLocalizations& t, const QString& code) {
  const AiLabelGetter getter = aiBlockedTable().value(code, nullptr);
  return getter ? t.text(getter) : t.text(tx::aiCallsBlockedUnknown);
}

QString aiCallBlockedLabel(const AppLocalizations& t, const std::optional<QString>& code) {
  return aiCallBlockedLabel(t, code.value_or(QString()));
}

QString AiCallTransportL10n::localizedLabel(AiCallTransport transport, const AppLocalizations& t) {
  return transport == AiCallTransport::pstn ? t.text(tx::aiCallsTransportPhone) : t.text(tx::aiCallsTransportServer);
}

QString AiCallStateL10n::localizedLabel(AiCallState state, const AppLocalizations& t) {
  switch (state) {
    case AiCallState::ringing: return t.text(tx::aiCallsStateRinging);
    case AiCallState::aiSpeaking: return t.text(tx::aiCallsStateAiSpeaking);
    case AiCallState::calleeSpeaking: return t.text(tx::aiCallsStateCalleeSpeaking);
    case AiCallState::wrappingUp: return t.text(tx::aiCallsStateWrappingUp);
    case AiCallState::ended: break;
  }
  return t.text(tx::aiCallsEnded);
}

QString AiCallEndReasonL10n::localizedLabel(AiCallEndReason reason, const AppLocalizations& t) {
  switch (reason) {
    case AiCallEndReason::objectiveMet: return t.text(tx::aiCallsEndObjectiveMet);
    case AiCallEndReason::objectiveUnachievable: return t.text(tx::aiCallsEndObjectiveUnachievable);
    case AiCallEndReason::voicemail: return t.text(tx::aiCallsEndVoicemail);
    case AiCallEndReason::maxDuration: return t.text(tx::aiCallsEndMaxDuration);
    case AiCallEndReason::noProgress: return t.text(tx::aiCallsEndNoProgress);
    case AiCallEndReason::creditExhausted: return t.text(tx::aiCallsEndCreditExhausted);
    case AiCallEndReason::entitlementRevoked: return t.text(tx::aiCallsEndEntitlementRevoked);
    case AiCallEndReason::calleeHungUp: return t.text(tx::aiCallsEndCalleeHungUp);
    case AiCallEndReason::userHungUp: return t.text(tx::aiCallsEndUserHungUp);
    case AiCallEndReason::doNotCall: return t.text(tx::aiCallsEndDoNotCall);
    case AiCallEndReason::noAnswer: return t.text(tx::aiCallsEndNoAnswer);
    case AiCallEndReason::deadAir: return t.text(tx::aiCallsEndDeadAir);
    case AiCallEndReason::screeningTimeout: return t.text(tx::aiCallsEndScreeningTimeout);
    case AiCallEndReason::watchdog: return t.text(tx::aiCallsEndWatchdog);
    case AiCallEndReason::unknown: break;
  }
  return t.text(tx::aiCallsEnded);
}

QString AiAnswerPolicyL10n::localizedDescription(AiAnswerPolicy policy, const AppLocalizations& t) {
  switch (policy) {
    case AiAnswerPolicy::never: break;
    case AiAnswerPolicy::askMe: return t.text(tx::aiCallsPolicyAskMeDetail);
    case AiAnswerPolicy::afterRings: return t.text(tx::aiCallsPolicyAfterRingsDetail);
    case AiAnswerPolicy::whenDeclined: return t.text(tx::aiCallsPolicyWhenDeclinedDetail);
    case AiAnswerPolicy::always: return t.text(tx::aiCallsPolicyAlwaysDetail);
  }
  return t.text(tx::aiCallsPolicyNeverDetail);
}
