/*
 * Pins how JSON from the AI call service is read into records and how reason codes become user
 * texts. Most checks are table rows: a small JSON text is parsed, read by the record under test
 * and compared, so a new rule is usually one more row. Missing values mostly fall back to a
 * default, while several wrong types throw AiCallReadError. The last part needs the test world for
 * its localised texts and checks each known code along with a set of unknown ones.
 */
#include "core/shared/services/api/api_response.h"
#include "core/voice_assist/ai_call_labels.h"
#include "core/voice_assist/ai_calls_api.h"
#include "l10n/keys/ai.h"
#include "support/test_world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Text that doesn't parse gives an empty object, not an error, so a typo in a row would quietly be
// tested as {}.
QJsonObject objectOf(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

ApiResponse envelope(bool success, const char* data) {
  ApiResponse r;
  r.success = success;
  // With a null pointer the data is left unset, which differs from an empty object.
  if (data) r.data = objectOf(data);
  return r;
}

}  // namespace

TEST(AiCallRecords, CallsAreReadByTheExactWireRules) {
  // One JSON text and the checks for the call read from it.
  struct Case {
    const char* json;
    std::function<void(const AiCall&)> check;
  };
  const std::vector<Case> cases = {
      {R"({})",
       [](const AiCall& c) {
         // A missing state reads as ended, and so does one in the wrong case, as the AI_SPEAKING
         // row shows. A state that isn't recognised therefore doesn't make a call look live.
         EXPECT_EQ(c.state, AiCallState::ended);
         EXPECT_EQ(c.transport, AiCallTransport::server);
         EXPECT_EQ(c.endReason, AiCallEndReason::unknown);
         // The value both for no transcript block and for an unavailable one without a reason
         // code. The code has to match exactly: "NotAnswered" is known, "notanswered" falls back
         // to this value.
         EXPECT_EQ(c.transcript, TranscriptAvailability::neverExisted);
         EXPECT_FALSE(c.inbound);
         EXPECT_FALSE(c.isLive());
         EXPECT_TRUE(c.calleeLabel.isEmpty());
       }},
      {R"({"state":"ai_speaking"})", [](const AiCall& c) { EXPECT_EQ(c.state, AiCallState::aiSpeaking); }},
      {R"({"state":"AI_SPEAKING"})", [](const AiCall& c) { EXPECT_EQ(c.state, AiCallState::ended); }},
      {R"({"transport":"PSTN"})", [](const AiCall& c) { EXPECT_EQ(c.transport, AiCallTransport::pstn); }},
      {R"({"callee":"Dentist"})", [](const AiCall& c) { EXPECT_EQ(c.calleeLabel, "Dentist"); }},
      {R"({"callee":"Dentist","calleeLabel":"Dr Lee"})", [](const AiCall& c) { EXPECT_EQ(c.calleeLabel, "Dr Lee"); }},
      {R"({"state":"ringing","blockedReason":""})",
       [](const AiCall& c) {
         // An empty reason counts as no reason, so the ringing call is live.
         EXPECT_FALSE(c.isBlocked());
         EXPECT_TRUE(c.isLive());
       }},
      {R"({"state":"ringing","blockedReason":"no_credits"})",
       [](const AiCall& c) {
         // Blocked wins over the state: the call says ringing but is not live.
         EXPECT_TRUE(c.isBlocked());
         EXPECT_FALSE(c.isLive());
       }},
      {R"({"direction":"inbound","endReason":"callee_hungup","undelivered":["the time"]})",
       [](const AiCall& c) {
         EXPECT_TRUE(c.inbound);
         EXPECT_EQ(c.endReason, AiCallEndReason::calleeHungUp);
         // One entry in the list is enough for this.
         EXPECT_TRUE(c.hasUndeliveredPoints());
       }},
      {R"({"transcript":{"available":false}})", [](const AiCall& c) { EXPECT_EQ(c.transcript, TranscriptAvailability::neverExisted); }},
      {R"({"transcript":{"available":true}})", [](const AiCall& c) { EXPECT_EQ(c.transcript, TranscriptAvailability::available); }},
      {R"({"transcript":{"available":false,"reasonCode":"NotAnswered"}})",
       [](const AiCall& c) { EXPECT_EQ(c.transcript, TranscriptAvailability::notAnswered); }},
      {R"({"transcript":{"reasonCode":"notanswered"}})", [](const AiCall& c) { EXPECT_EQ(c.transcript, TranscriptAvailability::neverExisted); }},
      {R"({"objective":"call about x"})", [](const AiCall& c) { EXPECT_FALSE(c.objective.has_value()); }},
      {R"({"objective":{"reason":"late","mustSay":["ten minutes"]},"seconds":null})",
       [](const AiCall& c) {
         // The objective has to be an object; the plain text in the row above reads as none
         // instead of throwing.
         ASSERT_TRUE(c.objective.has_value());
         EXPECT_EQ(c.objective->reason, "late");
         EXPECT_EQ(c.objective->mustSay, QStringList{"ten minutes"});
         // An explicit null is treated like a missing number, not like a wrong type.
         EXPECT_EQ(c.seconds, 0);
       }},
      {R"({"startedAt":"2026-03-01T10:15:00Z"})",
       [](const AiCall& c) {
         ASSERT_TRUE(c.startedAt.has_value());
         // The time is sent in UTC and kept as local time. The next check converts it back, so it
         // holds in whatever zone the test runs.
         EXPECT_EQ(c.startedAt->timeSpec(), Qt::LocalTime);
         EXPECT_EQ(c.startedAt->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC));
       }},
      {R"({"startedAt":"yesterday"})", [](const AiCall& c) { EXPECT_FALSE(c.startedAt.has_value()); }},
  };
  for (const Case& c : cases) {
    // Names the row's JSON in a failure, since the checks run inside a lambda shared by no other
    // row.
    SCOPED_TRACE(c.json);
    c.check(AiCall::read(objectOf(c.json)));
  }
  // A value of the wrong type is an error here, even where it could be converted: "12" is not
  // taken as 12, and 1.5 is not rounded. One bad entry in a list is enough to throw.
  for (const char* wrong : {R"({"id":7})", R"({"seconds":1.5})", R"({"seconds":"12"})", R"({"delivered":"a"})",
                            R"({"undelivered":[1]})", R"({"calleeLabel":false})"})
    EXPECT_THROW(AiCall::read(objectOf(wrong)), AiCallReadError) << wrong;
}

TEST(AiCallRecords, ResultsConfirmationsAndSettingsKeepTheirEdgeCases) {
  // Two rules in one reply. Text in place of a flag leaves ringing unset rather than throwing, and
  // the limit inside the decision wins over the outer one, so 90 is kept and not 30.
  const AiCallResult ringingText = AiCallResult::read(envelope(true, R"({"callId":"c1","ringing":"yes","decision":{"maxSecondsAllowed":90},"maxSeconds":30})"));
  EXPECT_TRUE(ringingText.ok);
  EXPECT_FALSE(ringingText.ringing.has_value());
  EXPECT_EQ(ringingText.maxSeconds, 90);
  // Without a decision the outer limit is used.
  EXPECT_EQ(AiCallResult::read(envelope(true, R"({"maxSeconds":30,"aiMuted":"true"})")).maxSeconds, 30);
  // The text "true" is not the flag true, so the assistant is not reported as muted.
  EXPECT_FALSE(AiCallResult::read(envelope(true, R"({"aiMuted":"true"})")).aiMuted);
  // A decision that isn't an object is passed over, and the outer reason code is used.
  const AiCallResult decisionText = AiCallResult::read(envelope(false, R"({"decision":"no","reasonCode":"kill_switch"})"));
  EXPECT_FALSE(decisionText.ok);
  EXPECT_EQ(decisionText.reasonCode.value_or(""), "kill_switch");
  // With both present the code inside the decision comes first, so "x" is not seen.
  EXPECT_EQ(AiCallResult::read(envelope(false, R"({"decision":{"reasonCode":"no_credits"},"reasonCode":"x"})")).reasonCode.value_or(""),
            "no_credits");
  EXPECT_FALSE(AiCallResult::read(envelope(false, nullptr)).reasonCode.has_value());

  // What was asked for; it fills in what the reply leaves out.
  AiCallConfirmation asked;
  asked.language = "en-GB";
  asked.calleeLabel = "you";
  // The language and the label come from the request because the reply has neither. A line id of
  // spaces is trimmed to empty, which means no line was chosen.
  const AiCallConfirmation noLanguage = AiCallConfirmation::read(envelope(true, R"({"approvalId":"a1","message":"ok","lineId":"   "})"), asked);
  EXPECT_TRUE(noLanguage.ok());
  EXPECT_EQ(noLanguage.language, "en-GB");
  EXPECT_TRUE(noLanguage.lineId.isEmpty());
  EXPECT_EQ(noLanguage.calleeLabel, "you");
  // Values in the reply win over the request, with the spaces around them removed.
  const AiCallConfirmation chosen = AiCallConfirmation::read(envelope(true, R"({"approvalId":"a1","message":"m","lineId":" l7 ","language":" fr-FR "})"), asked);
  EXPECT_EQ(chosen.lineId, "l7");
  EXPECT_EQ(chosen.language, "fr-FR");
  // An approval id alone is not enough: a message that is blank once trimmed leaves nothing to
  // confirm.
  EXPECT_FALSE(AiCallConfirmation::read(envelope(true, R"({"approvalId":"a1","message":"  "})"), asked).ok());
  EXPECT_THROW(AiCallConfirmation::read(envelope(true, R"({"approvalId":5})"), asked), AiCallReadError);

  // The number of rings is held between 1 and 20, so 0 becomes 1 and 99 becomes 20. A missing
  // value reads as 4, not as the lower limit.
  for (const auto& [json, rings] : std::vector<std::pair<const char*, int>>{{R"({"afterRings":0})", 1}, {R"({"afterRings":99})", 20}, {R"({})", 4}})
    EXPECT_EQ(InboundSettings::read(objectOf(json)).afterRings, rings) << json;
  // An unknown policy falls back to the one that answers no calls, even though the mode beside it
  // is valid.
  EXPECT_EQ(InboundSettings::read(objectOf(R"({"policy":"sometimes","mode":"converse"})")).policy, AiAnswerPolicy::never);
  // Built directly, so the 25 is not limited here. copyWith() brings it down to 20 in the copy,
  // while writeBytes() on the original still writes 25.
  InboundSettings settings{AiAnswerPolicy::afterRings, AiAnswerMode::converse, 25, {"Mum"}};
  EXPECT_EQ(settings.copyWith(AiAnswerPolicy::always).afterRings, 20);
  // Compared as text, so the order of the keys is fixed as well as their values.
  EXPECT_EQ(settings.writeBytes(), R"({"policy":"afterRings","mode":"converse","afterRings":25,"neverAnswerFor":["Mum"]})");

  // The bare 3 between the lines is not an object and is skipped, which leaves two of three
  // entries.
  const AiCallTranscript transcript = AiCallTranscript::read(objectOf(R"({"available":true,"lines":[{"text":"hi","aiGenerated":true},3,{"text":"yo","heardInFull":false}]})"));
  ASSERT_EQ(transcript.lines.size(), 2);
  EXPECT_TRUE(transcript.isAvailable());
  // Unset and false are different answers: the first line doesn't say whether it was heard, the
  // second says it was not.
  EXPECT_FALSE(transcript.lines[0].heardInFull.has_value());
  EXPECT_EQ(transcript.lines[1].heardInFull, false);

  // One reply to a removal and whether it proves that the assistant costs nothing more.
  struct Removal {
    const char* json;
    bool spendStopped;
  };
  // alreadyGone is enough by itself. Otherwise removed and mediaStopped must both be there, as the
  // last two rows show with one missing each.
  for (const Removal& r : {Removal{R"({"removed":true,"mediaStopped":true})", true}, Removal{R"({"alreadyGone":true})", true},
                           Removal{R"({"removed":true})", false}, Removal{R"({"mediaStopped":true})", false}})
    EXPECT_EQ(AiGroupRemoval::read(envelope(true, r.json)).spendStopped(), r.spendStopped) << r.json;
  // The same flags in a reply that didn't succeed count for nothing.
  EXPECT_FALSE(AiGroupRemoval::read(envelope(false, R"({"removed":true,"alreadyGone":true,"mediaStopped":true})")).spendStopped());
}

// Needs the test world for the localised texts; reading the records above works without it.
class AiCallLabels : public TestWorld {
protected:
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }
};

TEST_F(AiCallLabels, EveryCodeHasItsTextAndTheRestTheGenericOne) {
  // Each row lists the codes that share one text. Most rows have one code; the approval
  // mismatches, for example, are six codes with the same words for the user.
  const std::vector<std::pair<QStringList, tx::Key<>>> table = {
      {{"no_credits"}, tx::aiCallsBlockedNoCredits},
      {{"no_active_plan"}, tx::aiCallsBlockedNoActivePlan},
      {{"transport_not_in_plan"}, tx::aiCallsBlockedTransportNotInPlan},
      {{"destination_not_allowed"}, tx::aiCallsBlockedDestinationNotAllowed},
      {{"concurrency_limit"}, tx::aiCallsBlockedConcurrencyLimit},
      {{"marketing_calls_blocked"}, tx::aiCallsBlockedMarketing},
      {{"kill_switch"}, tx::aiCallsBlockedKillSwitch},
      {{"entitlement_unavailable"}, tx::aiCallsBlockedEntitlementUnavailable},
      {{"model_not_costed"}, tx::aiCallsBlockedModelNotCosted},
      {{"reason_too_vague"}, tx::aiCallsBlockedReasonTooVague},
      {{"reason_too_long"}, tx::aiCallsBlockedReasonTooLong},
      {{"too_many_points"}, tx::aiCallsBlockedTooManyPoints},
      {{"objective_contains_instructions"}, tx::aiCallsBlockedObjectiveInstructions},
      {{"approval_required"}, tx::aiCallsBlockedApprovalRequired},
      {{"approval_expired"}, tx::aiCallsBlockedApprovalExpired},
      {{"approval_already_used"}, tx::aiCallsBlockedApprovalAlreadyUsed},
      {{"approval_mismatch", "approval_callee_mismatch", "approval_transport_mismatch", "approval_duration_mismatch",
        "approval_rate_mismatch", "approval_objective_mismatch"},
       tx::aiCallsBlockedApprovalChanged},
      {{"confirmation_unavailable"}, tx::aiCallsBlockedConfirmationUnavailable},
      {{"approvals_not_configured"}, tx::aiCallsBlockedNotConfigured},
      {{"dispatch_failed"}, tx::aiCallsBlockedDispatchFailed},
      {{"ring_bridge_not_configured"}, tx::aiCallsBlockedRingBridgeNotConfigured},
      {{"callee_requires_approval"}, tx::aiCallsBlockedCalleeRequiresApproval},
      {{"group_calls_not_available"}, tx::aiCallsBlockedGroupNotAvailable},
      {{"not_a_member_of_the_room"}, tx::aiCallsBlockedNotInRoom},
      {{"assistant_already_admitted"}, tx::aiCallsBlockedAssistantAlreadyThere},
      {{"removal_unreachable"}, tx::aiCallsBlockedRemovalUnreachable},
      {{"ai_phone_calls_disabled"}, tx::aiCallsBlockedAiSpokenCallsOff},
      {{"global_cost_cap"}, tx::aiCallsBlockedDailyPlatformCap},
      {{"destination_do_not_call"}, tx::aiCallsBlockedDoNotCall},
      {{"suppression_unavailable", "suppression_not_checked", "suppression_check_mismatch"}, tx::aiCallsBlockedSuppressionUnavailable},
      {{"callee_not_found", "callee_not_active"}, tx::aiCallsBlockedCalleeNotFound},
      {{"callee_number_unknown"}, tx::aiCallsBlockedCalleeNumberUnknown},
      {{"ring_quota_exhausted"}, tx::aiCallsBlockedRingQuotaExhausted},
      {{"contact_not_found"}, tx::aiCallsBlockedContactNotFound},
      {{"contact_ambiguous"}, tx::aiCallsBlockedContactAmbiguous},
      {{"destination_blocked"}, tx::aiCallsBlockedEmergencyNumber},
      {{"no_destination", "ambiguous_destination"}, tx::aiCallsBlockedNoDestination},
      {{"destination_not_priced", "destination_rate_above_cap", "destination_pricing_unavailable"},
       tx::aiCallsBlockedDestinationTooExpensive},
      {{"language_not_supported"}, tx::aiCallsBlockedLanguageNotSupported},
      {{"line_not_found"}, tx::aiCallsBlockedLineNotFound},
      {{"line_use_not_permitted"}, tx::aiCallsBlockedLineNotPermitted},
      {{"line_requires_space"}, tx::aiCallsBlockedLineRequiresCompany},
      {{"company_lines_not_available"}, tx::aiCallsBlockedCompanyLinesUnavailable},
      {{"user_declined"}, tx::aiCallsBlockedDeclined},
  };
  // Counted apart because codes and texts differ in number: 39 rows with one code and five with 6,
  // 3, 2, 2 and 3 make 55 codes for 44 texts.
  int codes = 0;
  QSet<QString> texts;
  for (const auto& [row, getter] : table) {
    for (const QString& code : row) {
      ++codes;
      EXPECT_EQ(aiCallBlockedLabel(t(), code), t().text(getter)) << code.toStdString();
    }
    // A set, so two rows that came out with the same wording would make it smaller than the number
    // of rows.
    texts.insert(t().text(getter));
  }
  // A new row has to raise both numbers; a new code in an old row raises just this one.
  EXPECT_EQ(codes, 55);
  EXPECT_EQ(texts.size(), 44);
  // Codes are matched as they are: another case or a leading space is enough to miss. End reasons
  // and connection errors such as "busy" or "http_403" get the generic text too.
  for (const char* other : {"NO_CREDITS", "", "none", "local_hangup", "busy", "no_active_call", "escalation_failed",
                            "call_not_connected", "call_ended", "server_unreachable", "place_unreachable", "http_403", " no_credits"})
    EXPECT_EQ(aiCallBlockedLabel(t(), QString::fromLatin1(other)), t().text(tx::aiCallsBlockedUnknown)) << other;
  // No code at all is treated like an unknown one.
  EXPECT_EQ(aiCallBlockedLabel(t(), std::optional<QString>()), t().text(tx::aiCallsBlockedUnknown));

  // An unknown end reason borrows the words of the ended state, so the user reads that the call is
  // over and not that something is unknown.
  EXPECT_EQ(AiCallEndReasonL10n::localizedLabel(AiCallEndReason::unknown, t()), AiCallStateL10n::localizedLabel(AiCallState::ended, t()));
  EXPECT_EQ(AiCallTransportL10n::localizedLabel(AiCallTransport::pstn, t()), t().text(tx::aiCallsTransportPhone));
  EXPECT_EQ(AiAnswerPolicyL10n::localizedDescription(AiAnswerPolicy::whenDeclined, t()), t().text(tx::aiCallsPolicyWhenDeclinedDetail));
  EXPECT_EQ(AiCallStateL10n::localizedLabel(AiCallState::calleeSpeaking, t()), t().text(tx::aiCallsStateCalleeSpeaking));
}
