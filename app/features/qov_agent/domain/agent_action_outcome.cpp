/*
 * Turns the runtime's JSON answer to an action into an AgentActionOutcome, and the user's reply
 * back into JSON. AgentActionOutcome::fromJson reads the status first and lets it decide which of
 * the other parts are read; smaller fromJson readers build those parts, down to single targets,
 * candidates and options. The readers look keys up through QovJson, so a missing part gives
 * default values instead of a failure. AgentResolveAnswer::toJson covers the way back.
 */
#include "features/qov_agent/domain/agent_action_outcome.h"

#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/rtc.h"

#include <QJsonArray>

namespace qov_agent {

namespace {

using QovJson::text;

// The maps of a list value, in order; anything else gives none.
QList<QJsonObject> outcomeMaps(const QJsonObject& json, const char* camel, const char* pascal) {
  QList<QJsonObject> out;
  const QJsonValue value = QovJson::nested(json, camel, pascal);
  if (!value.isArray()) return out;
  for (const QJsonValue& v : value.toArray())
    if (v.isObject()) out.append(v.toObject());
  return out;
}

// A missing, null or non-object value gives an empty map, on which the readers below produce their
// defaults.
QJsonObject outcomeMap(const QJsonObject& json, const char* camel, const char* pascal) {
  return QovJson::map(QovJson::nested(json, camel, pascal));
}

}  // namespace

// The conversion must come first, because the Z is appended as plain text: 10:00 at offset +02:00
// becomes 08:00:00.000 and then gets its Z.
QString agentUtcStamp(const QDateTime& at) {
  return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

// Lowercasing folds the camel-case spelling into the unhyphenated one: "needsClarification"
// becomes "needsclarification" and matches.
AgentActionStatus agentActionStatusFromWire(const QString& wire) {
  const QString w = wire.trimmed().toLower();
  if (w.isEmpty() || w == u"ok") return AgentActionStatus::ok;
  if (w == u"needs-clarification" || w == u"needsclarification") return AgentActionStatus::needsClarification;
  if (w == u"confirmation-required" || w == u"confirmationrequired" || w == u"awaiting-confirmation")
    return AgentActionStatus::confirmationRequired;
  return AgentActionStatus::error;
}

ConfirmTarget ConfirmTarget::fromJson(const QJsonObject& json) {
  return ConfirmTarget{text(json, {"userId", "UserId", "id", "Id"}), text(json, {"name", "Name"})};
}

ConfirmAction ConfirmAction::fromJson(const QJsonObject& json) {
  ConfirmAction a;
  a.action = text(json, {"action", "Action"});
  a.summary = text(json, {"summary", "Summary"});
  a.target = ConfirmTarget::fromJson(outcomeMap(json, "target", "Target"));
  a.message = text(json, {"message", "Message"});
  return a;
}

ConfirmationRequired ConfirmationRequired::fromJson(const QJsonObject& json) {
  ConfirmationRequired c;
  c.message = text(json, {"message", "Message"});
  for (const QJsonObject& o : outcomeMaps(json, "actions", "Actions")) c.actions.append(ConfirmAction::fromJson(o));
  return c;
}

// Unknown and empty words give text, which ClarifyQuestion::fromJson may still turn into a choice.
ClarifyQuestionKind clarifyQuestionKindFromWire(const QString& wire) {
  const QString w = wire.trimmed().toLower();
  if (w == u"pick-user" || w == u"pickuser" || w == u"user") return ClarifyQuestionKind::pickUser;
  if (w == u"choice" || w == u"options" || w == u"pick" || w == u"select") return ClarifyQuestionKind::choice;
  return ClarifyQuestionKind::text;
}

ClarifyOption ClarifyOption::fromJson(const QJsonObject& json) {
  ClarifyOption o;
  o.value = text(json, {"value", "Value"});
  o.label = text(json, {"label", "Label", "title", "Title"});
  o.detail = text(json, {"detail", "Detail", "description", "Description"});
  return o;
}

ClarifyCandidate ClarifyCandidate::fromJson(const QJsonObject& json) {
  ClarifyCandidate c;
  c.userId = text(json, {"userId", "UserId", "id", "Id"});
  c.name = text(json, {"name", "Name"});
  c.detail = text(json, {"detail", "Detail", "email", "Email"});
  return c;
}

ClarifyQuestion ClarifyQuestion::fromJson(const QJsonObject& json) {
  ClarifyQuestion q;
  q.id = text(json, {"id", "Id"}, QStringLiteral("q"));
  q.prompt = text(json, {"prompt", "Prompt", "message", "Message"});
  q.kind = clarifyQuestionKindFromWire(text(json, {"kind", "Kind"}));
  for (const QJsonObject& o : outcomeMaps(json, "candidates", "Candidates"))
    q.candidates.append(ClarifyCandidate::fromJson(o));
  for (const QJsonObject& o : outcomeMaps(json, "options", "Options")) {
    ClarifyOption option = ClarifyOption::fromJson(o);
    // An option without a value is dropped even if it has a label, so the kind test below sees
    // only the options kept.
    if (!option.value.isEmpty()) q.options.append(option);
  }
  // Has to run after the options are read. A question with no known kind but with options
  // [{"value": "a"}] starts as text and becomes a choice here; pickUser is left alone even if
  // options came along.
  if (q.kind == ClarifyQuestionKind::text && !q.options.isEmpty()) q.kind = ClarifyQuestionKind::choice;
  return q;
}

NeedsClarification NeedsClarification::fromJson(const QJsonObject& json) {
  NeedsClarification n;
  n.reason = text(json, {"reason", "Reason"});
  n.message = text(json, {"message", "Message"});
  for (const QJsonObject& o : outcomeMaps(json, "questions", "Questions"))
    n.questions.append(ClarifyQuestion::fromJson(o));
  return n;
}

// Unset and empty recipient fields are treated alike and left out. Entries in answers are written
// even when their value is empty. isEmpty tests the same three parts, so it is true exactly when
// this gives {}.
OrderedJson AgentResolveAnswer::toJson() const {
  OrderedJson out = OrderedJson::object();
  if (recipientUserId && !recipientUserId->isEmpty()) out["recipientUserId"] = recipientUserId->toStdString();
  if (recipientName && !recipientName->isEmpty()) out["recipientName"] = recipientName->toStdString();
  if (!answers.isEmpty()) {
    OrderedJson map = OrderedJson::object();
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) map[it.key().toStdString()] = it.value().toStdString();
    out["answers"] = map;
  }
  return out;
}

bool AgentResolveAnswer::isEmpty() const {
  return (!recipientUserId || recipientUserId->isEmpty()) && (!recipientName || recipientName->isEmpty()) &&
         answers.isEmpty();
}

AgentActionOutcome AgentActionOutcome::fromJson(const QJsonObject& json) {
  AgentActionOutcome o;
  o.status = agentActionStatusFromWire(text(json, {"status", "Status"}));
  const QJsonObject task = outcomeMap(json, "task", "Task");
  // A nested task is taken whatever the status is. Without one, an ok answer needs an id to be
  // read as a task: {"id": "t1"} gives a task, while {} is ok with none.
  if (!task.isEmpty())
    o.task = ScheduledTask::fromJson(task);
  else if (o.status == AgentActionStatus::ok && !text(json, {"id", "Id"}).isEmpty())
    o.task = ScheduledTask::fromJson(json);  // the answer is the task itself
  // Set whenever the status asks for it, even if the nested map is missing, so a caller that has
  // checked the status finds a value here. The confirmation below works the same way.
  if (o.status == AgentActionStatus::needsClarification)
    o.needsClarification = NeedsClarification::fromJson(outcomeMap(json, "needsClarification", "NeedsClarification"));
  if (o.status == AgentActionStatus::confirmationRequired)
    o.confirmationRequired =
        ConfirmationRequired::fromJson(outcomeMap(json, "confirmationRequired", "ConfirmationRequired"));
  // The message is filled for errors only. Its fallback text is taken in the language current
  // while parsing and does not follow a later change.
  if (o.status == AgentActionStatus::error)
    o.message = text(json, {"error", "Error", "message", "Message"},
                     AppLocalizationScope::instance().current().text(tx::rtcGenericError));
  return o;
}

AgentActionOutcome AgentActionOutcome::ok(std::optional<ScheduledTask> task) {
  AgentActionOutcome o;
  o.task = std::move(task);
  return o;
}

AgentActionOutcome AgentActionOutcome::error(QString message) {
  AgentActionOutcome o;
  o.status = AgentActionStatus::error;
  o.message = std::move(message);
  return o;
}

}  // namespace qov_agent
