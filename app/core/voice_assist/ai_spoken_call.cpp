/*
 * Turns call arguments into a plan that can be shown for approval, then places that plan.
 * prepare() insists on one destination and follows either the contact path, which resolves the
 * user id first, or the number path; both end by asking the server for a confirmation. Failures on
 * the way become plans or results that carry a reason code, so callers branch on ok() and the code
 * rather than on exceptions. place() tests ok() again before it contacts the server.
 */
#include "core/voice_assist/ai_spoken_call.h"

#include "core/voice_assist/ai_call_briefs.h"
#include "core/voice_assist/call_target_resolver.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

#include <utility>

namespace {

// A missing key, a value of another type and a string of blanks all give an empty string, which
// prepare() takes as not given.
QString planText(const QJsonObject& args, const char* key) {
  const QJsonValue value = args.value(QLatin1String(key));
  return value.isString() ? value.toString().trimmed() : QString();
}

QStringList textItems(const QJsonValue& value) {
  QStringList out;
  if (!value.isArray()) return out;
  for (const QJsonValue& item : value.toArray()) {
    if (item.isNull() || item.isUndefined()) continue;
    // Numbers and booleans are kept as text, so ["Price?", 5, null, " "] yields "Price?" and "5".
    const QString text = (item.isString() ? item.toString() : item.toVariant().toString()).trimmed();
    if (!text.isEmpty()) out.append(text);
  }
  return out;
}

// Has three shapes: a refusal with nothing else set, isSelf with both strings empty, or a
// contact's id and name. Check refusal first, as prepareContact() does.
struct ResolvedCallee {
  QString userId;
  QString displayName;
  bool isSelf = false;
  std::optional<AiSpokenCallPlan> refusal;
};

QCoro::Task<ResolvedCallee> resolveCallee(QString userId) {
  try {
    const CallTargetResolution resolution = co_await CallTargetResolver::resolve(userId);
    switch (resolution.status) {
      case CallTargetStatus::self: co_return ResolvedCallee{{}, {}, true, std::nullopt};
      case CallTargetStatus::resolved:
        co_return ResolvedCallee{resolution.target->userId, resolution.target->displayName, false, std::nullopt};
      case CallTargetStatus::ambiguous:
        // The candidates travel in the plan's detail, so two matches "Mina A" and "Mina B" arrive
        // as "Mina A, Mina B".
        co_return ResolvedCallee{
            {}, {}, false, AiSpokenCallPlan::refused(QStringLiteral("contact_ambiguous"), resolution.candidates.join(", "))};
      // Leaves the switch to share the contact_not_found refusal below with the path that caught
      // an exception.
      case CallTargetStatus::notFound: break;
    }
  } catch (...) {
    // A failed resolution finds nobody.
  }
  co_return ResolvedCallee{{}, {}, false, AiSpokenCallPlan::refused(QStringLiteral("contact_not_found"))};
}

// The server's confirmation; a failed request is a refusal.
QCoro::Task<AiCallConfirmation> confirmWithServer(QString label, QString calleeUserId, QString number,
                                                  AiCallObjective objective, AiCallTransport transport) {
  try {
    AiCallConfirmation confirmation =
        co_await AiCallsApi::confirm(label, calleeUserId, number, objective, transport);
    co_return confirmation;
  } catch (...) {
    // A confirmation that cannot be had refuses the call; nothing is placed.
    co_return AiCallConfirmation::refused(objective, transport, QStringLiteral("confirmation_unavailable"));
  }
}

// A missing or blank server code is replaced, so a refused plan still carries a reason that can be
// reported.
QString reasonOr(const AiCallConfirmation& confirmation) {
  const QString code = confirmation.reasonCode.value_or(QString()).trimmed();
  return code.isEmpty() ? QStringLiteral("confirmation_unavailable") : code;
}

QCoro::Task<AiSpokenCallPlan> prepareContact(QString userId, AiCallObjective objective, QString label) {
  const ResolvedCallee callee = co_await resolveCallee(userId);
  if (callee.refusal) {
    AiSpokenCallPlan refusal = *callee.refusal;
    co_return refusal;
  }
  // The resolved name wins over the label from the arguments. The label fills in when there is no
  // name, as when the user rings their own devices.
  const QString shown = callee.displayName.isEmpty() ? label : callee.displayName;
  // For the user's own devices the server gets both an empty callee id and an empty number; the
  // server transport sets this apart from a telephone call.
  const QString calleeUserId = callee.isSelf ? QString() : callee.userId;
  const AiCallConfirmation confirmation =
      co_await confirmWithServer(shown, calleeUserId, QString(), objective, AiCallTransport::server);
  if (confirmation.isApproved()) co_return AiSpokenCallPlan::ready(confirmation, true, callee.displayName);
  co_return AiSpokenCallPlan::refused(reasonOr(confirmation), std::nullopt, callee.displayName);
}

QCoro::Task<AiSpokenCallPlan> prepareNumber(QString number, AiCallObjective objective, QString label) {
  const AiCallConfirmation confirmation =
      co_await confirmWithServer(label, QString(), number, objective, AiCallTransport::pstn);
  // The digits become whoLabel instead of the label from the arguments, so the dialog names
  // exactly what will be dialled.
  if (confirmation.isApproved()) co_return AiSpokenCallPlan::ready(confirmation, false, number);
  co_return AiSpokenCallPlan::refused(reasonOr(confirmation), std::nullopt, number);
}

}  // namespace

AiSpokenCallPlan AiSpokenCallPlan::ready(const AiCallConfirmation& confirmation, bool contactBacked,
                                         const QString& whoLabel) {
  AiSpokenCallPlan plan;
  plan.confirmation = confirmation;
  plan.contactBacked = contactBacked;
  plan.whoLabel = whoLabel;
  return plan;
}

// Leaves confirmation unset, which is what makes ok() false and stops place() from going to the
// server.
AiSpokenCallPlan AiSpokenCallPlan::refused(const QString& reasonCode, std::optional<QString> detail,
                                           const QString& whoLabel) {
  AiSpokenCallPlan plan;
  plan.reasonCode = reasonCode;
  plan.detail = std::move(detail);
  plan.whoLabel = whoLabel;
  return plan;
}

// Unset optionals are left out rather than written as null; fromJson() reads a missing key back as
// unset, so the two must change together.
QJsonObject AiSpokenCallPlan::toJson() const {
  QJsonObject json{{"whoLabel", whoLabel}, {"contactBacked", contactBacked}};
  if (confirmation) json.insert("confirmation", confirmation->toJson());
  if (reasonCode) json.insert("reasonCode", *reasonCode);
  if (detail) json.insert("detail", *detail);
  return json;
}

// A field of the wrong type counts as absent. Without a confirmation object the plan is not ok()
// and cannot be placed.
AiSpokenCallPlan AiSpokenCallPlan::fromJson(const QJsonObject& json) {
  AiSpokenCallPlan plan;
  if (json.value("confirmation").isObject())
    plan.confirmation = AiCallConfirmation::fromJson(json.value("confirmation").toObject());
  if (json.value("reasonCode").isString()) plan.reasonCode = json.value("reasonCode").toString();
  if (json.value("detail").isString()) plan.detail = json.value("detail").toString();
  plan.whoLabel = json.value("whoLabel").toString();
  plan.contactBacked = json.value("contactBacked").toBool();
  return plan;
}

QCoro::Task<AiSpokenCallPlan> AiSpokenCall::prepare(QJsonObject args) {
  const QString userId = planText(args, "userId");
  const QString number = planText(args, "phoneNumber");
  // Both destination checks run before the resolver or the server is asked. Neither destination
  // takes precedence: an id together with a number is refused, not narrowed to one of them.
  if (!userId.isEmpty() && !number.isEmpty()) co_return AiSpokenCallPlan::refused(QStringLiteral("ambiguous_destination"));
  if (userId.isEmpty() && number.isEmpty()) co_return AiSpokenCallPlan::refused(QStringLiteral("no_destination"));
  const AiCallObjective objective{planText(args, "reason"), textItems(args.value("mustSay")),
                                  textItems(args.value("mustAsk")), QString()};
  const QString label = planText(args, "calleeLabel");

  if (!userId.isEmpty()) {
    const AiSpokenCallPlan contactPlan = co_await prepareContact(userId, objective, label);
    co_return contactPlan;
  }
  const AiSpokenCallPlan numberPlan = co_await prepareNumber(number, objective, label);
  co_return numberPlan;
}

QCoro::Task<AiCallResult> AiSpokenCall::place(AiSpokenCallPlan plan) {
  // The plan's own reason is passed on when it has one, such as contact_not_found;
  // approval_required stands for an unapproved plan without a code.
  if (!plan.ok()) {
    const QString code = plan.reasonCode.value_or(QString()).trimmed();
    co_return AiCallResult::refused(code.isEmpty() ? QStringLiteral("approval_required") : code);
  }
  // The answer is returned after the handler has ended: g++ 12 loses a value
  // returned from inside a coroutine's catch block.
  std::optional<AiCallResult> result;
  try {
    result = co_await AiCallsApi::place(*plan.confirmation);
  } catch (...) {
    // A placement that cannot be reached reports the call as not placed.
  }
  // Still empty only if the request threw, which keeps an unreachable server distinct from an
  // answer in which the server itself declined.
  if (!result) co_return AiCallResult::refused(QStringLiteral("place_unreachable"));
  co_return *result;
}

QString AiSpokenCall::refusalBriefForModel(const QString& code, const std::optional<QString>& detail) {
  return aiCallRefusalBrief(code, detail.value_or(QString()));
}
