#include "core/voice_assist/ai_call_briefs.h"

#include <QHash>

#include <initializer_list>

namespace {

struct BriefRow {
  std::initializer_list<const char*> codes;
  const char* brief;
};

const QHash<QString, QString>& briefsByCode() {
  static const QHash<QString, QString> table = [] {
    const BriefRow rows[] = {
      {{"ai_phone_calls_disabled"},
       "AI-spoken calls are SWITCHED OFF on this Halvix deployment. Say that it is a setting that is turned off here, not something you are incapable of. Do not offer to enable it; you cannot."},
      {{"kill_switch"},
       "AI calling is switched off across the platform right now — a temporary stop, not a fault with the user's account. Say it is unavailable at the moment and they can try later."},
      {{"approvals_not_configured"},
       "This deployment has no approval service, so no AI call can be confirmed and none was placed. An operator has to fix it; the user cannot."},
      {{"no_active_plan"},
       "THEIR ACCOUNT HAS NO AI-CALLING PLAN. Say exactly that — their plan does not include AI calls — and that a plan that includes them is what would change it. Do NOT frame it as an inability of yours: you can hold the call, and this is a billing entitlement."},
      {{"transport_not_in_plan"},
       "Their plan does not include this KIND of call — the in-app leg or the telephone leg is not on their tier. Say which kind they asked for and that their plan does not cover it."},
      {{"no_credits"},
       "They have no credit and no included minutes left this month, so the call was not placed. Say so plainly; topping up is what fixes it."},
      {{"concurrency_limit"},
       "They already have as many AI calls running at once as their plan allows. Nothing was placed. Ending one frees a slot."},
      {{"entitlement_unavailable"},
       "Their allowance could not be checked, so the call was refused rather than placed on an unknown balance. Nothing rang. Ask them to try again shortly."},
      {{"global_cost_cap"},
       "The PLATFORM has hit its own daily spend ceiling, so no new AI call can start anywhere right now. This is nothing to do with their account or their balance — say so, so they do not go looking at their own billing."},
      {{"model_not_costed"},
       "The call could not be priced, so it was refused rather than started at an unknown cost. An operator issue, not theirs — ask them to try again later."},
      {{"contact_not_found"},
       "That person is not in the user's own saved connections, so there is nobody to ring and nothing was called. Do not guess at another contact. Ask them who they meant, or tell them to add the person to their connections first."},
      {{"callee_not_found", "callee_not_active"},
       "That Halvix account no longer exists or is closed, so nothing was rung. Ask the user to check who they meant."},
      {{"callee_number_unknown"},
       "That contact has no phone number on file, so we cannot check whether they have asked us never to call them — and we will not ring somebody we cannot check. Nothing was called."},
      {{"destination_do_not_call"},
       "THAT PERSON HAS ASKED US NEVER TO CALL THEM. The request is binding and nothing was rung. Do not offer a way around it and do not try a different transport — there is no version of this call that is allowed."},
      {{"suppression_unavailable", "suppression_not_checked", "suppression_check_mismatch"},
       "We could not check whether that person has asked us never to call them, so the call was refused rather than risked. Nothing rang. Say it can be tried again shortly."},
      {{"ring_quota_exhausted"},
       "They have already had the assistant ring the daily maximum number of DIFFERENT people. Nothing was rung. It resets; nothing is wrong with their account."},
      {{"destination_blocked"},
       "That is an emergency or public-service number and this assistant will never dial one. Say so plainly. If they need the emergency services they must call from their own phone, themselves."},
      {{"no_destination"},
       "Nobody was named, so nothing was called. Ask WHO they want rung — a saved contact (look them up first) or a full international phone number. Never guess either."},
      {{"ambiguous_destination"},
       "Both a contact and a phone number were given, which are two different people. Nothing was called. Ask which one they meant."},
      {{"destination_not_allowed", "destination_not_priced", "destination_rate_above_cap", "destination_pricing_unavailable"},
       "That destination cannot be dialled from this account — it is outside what their plan sells, or it costs more per minute than the platform allows. Nothing was dialled. Say it is the destination, not their balance."},
      {{"marketing_calls_blocked"},
       "Only SERVICE calls may be placed by the assistant — never sales, marketing or promotion. Nothing was called. Do not rephrase the reason to get around this."},
      {{"reason_too_vague"},
       "The reason for the call is too short for the person answering to understand why they are being rung. Nothing was called. Ask the user what the call is actually about, in a sentence."},
      {{"reason_too_long", "too_many_points"},
       "The call has more in it than one call can carry. Nothing was called. Ask the user for the shorter version."},
      {{"objective_contains_instructions"},
       "The reason reads as an instruction to you rather than as something to tell the person being called, and it was refused. Nothing was called. Ask the user to say plainly what the call is about."},
      {{"language_not_supported"},
       "The assistant cannot hold this call in that language, so nothing was called. Offer the languages it does speak."},
      {{"too_many_requests"},
       "Too many actions were asked for at once, so this one was refused without being put to the user. Nothing was done. Ask for one thing at a time, and only again if the user still wants it."},
      {{"user_declined"},
       "THE USER DECLINED THE CONFIRMATION. Nothing was called and that is the correct outcome, not an error. Acknowledge it and do not ask again unless they bring it up."},
      {{"approval_required", "approval_expired", "approval_already_used"},
       "The confirmation was not completed in time, so nothing was called. Offer to set it up again — a fresh confirmation is needed for each call, every time."},
      {{"approval_callee_mismatch", "approval_callee_missing", "approval_transport_mismatch", "approval_duration_mismatch", "approval_rate_mismatch", "approval_objective_mismatch", "approval_language_mismatch"},
       "What was about to be placed did not match what the user agreed to, so it was refused. Nothing was called. Start again from a fresh confirmation rather than retrying."},
      {{"ring_bridge_not_configured"},
       "The call was authorised but this deployment cannot make an app ring, so nobody's phone rang. Say that plainly — an operator issue, not the user's."},
      {{"dispatch_failed", "dial_failed", "place_unreachable", "confirmation_unavailable"},
       "The call did not go out — it could not be set up. Nothing rang. Say so plainly rather than implying it might have connected, and offer to try again."},
    };
    QHash<QString, QString> map;
    for (const BriefRow& row : rows)
      for (const char* code : row.codes) map.insert(QString::fromUtf8(code), QString::fromUtf8(row.brief));
    return map;
  }();
  return table;
}

}  // namespace

QString aiCallRefusalBrief(const QString& code, const QString& detail) {
  if (code == u"contact_ambiguous") {
    QString text = QStringLiteral("More than one saved contact matches");
    if (!detail.trimmed().isEmpty()) text += QStringLiteral(" (") + detail.trimmed() + u')';
    return text + QStringLiteral(". Nothing was called. ASK which one they mean — never pick one.");
  }
  const auto it = briefsByCode().constFind(code);
  if (it != briefsByCode().constEnd()) return *it;
  return QStringLiteral("The call was refused and nothing rang. The reason code is \"") + code +
         QStringLiteral("\" — report it to the user as-is rather than guessing what it means. Never present it as an "
                        "inability of yours: you can hold the call, and this one was refused for a specific reason.");
}
