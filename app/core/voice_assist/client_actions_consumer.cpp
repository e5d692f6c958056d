/*
 * Takes the action objects out of a reply and runs them one after another through the registry.
 * dispatchOne() tests the name against a fixed list, then the navigation switch, and then calls
 * perform() with an empty Confirm. A refusal at one of these checks becomes that element's
 * outcome, and the list carries on.
 */
#include "core/voice_assist/client_actions_consumer.h"

#include "core/voice_assist/ai_chat_navigation_pref.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSet>

namespace {

// The second key counts only if the first is missing or null; an empty string under the first key
// is kept. Other values are converted, so the number 7 gives "7".
QString textOf(const QJsonObject& element, const char* first, const char* second) {
  QJsonValue value = element.value(QLatin1String(first));
  if (value.isUndefined() || value.isNull()) value = element.value(QLatin1String(second));
  if (value.isUndefined() || value.isNull()) return {};
  return value.isString() ? value.toString() : value.toVariant().toString();
}

}  // namespace

// The match is exact and case-sensitive. A name added here will run without a confirmer from this
// class.
bool ClientActionsConsumer::isAllowedFromReply(const QString& action) {
  static const QSet<QString> allowed{"set_theme_mode", "set_design", "navigate", "switch_tab",
                                     "go_back",        "scroll",     "scroll_to"};
  return allowed.contains(action);
}

QList<QJsonObject> ClientActionsConsumer::extract(const std::optional<QJsonObject>& reply) {
  QList<QJsonObject> out;
  if (!reply) return out;
  QJsonValue list = reply->value("client_actions");
  // The fallback is for a missing or null key. A "client_actions" that is present but no array
  // gives an empty list, whatever "clientActions" holds.
  if (list.isUndefined() || list.isNull()) list = reply->value("clientActions");
  if (!list.isArray()) return out;
  // Other elements are dropped, so [{…}, "x", {…}] gives two objects and positions can differ from
  // the reply's.
  for (const QJsonValue& element : list.toArray())
    if (element.isObject()) out.append(element.toObject());
  return out;
}

QCoro::Task<QList<ClientActionOutcome>> ClientActionsConsumer::consume(QList<QJsonObject> actions) {
  QList<ClientActionOutcome> outcomes;
  for (const QJsonObject& element : actions) {
    const ClientActionOutcome outcome = co_await dispatchOne(element);
    outcomes.append(outcome);
  }
  co_return outcomes;
}

QCoro::Task<ClientActionOutcome> ClientActionsConsumer::dispatchOne(QJsonObject element) {
  ClientActionOutcome outcome;
  outcome.action = textOf(element, "tool", "action");
  // A key that is present but null still sets callId, to an empty string; without either key it
  // stays untouched.
  const bool hasCallId = element.contains("callId") || element.contains("call_id");
  if (hasCallId) outcome.callId = textOf(element, "callId", "call_id");
  const QJsonObject args = element.value("args").isObject() ? element.value("args").toObject() : QJsonObject();

  // The action and call id are filled in by now, so a failed outcome can still be matched to its
  // request.
  if (outcome.action.isEmpty()) {
    outcome.result = ClientActionResult::fail(QStringLiteral("client action missing \"action\""));
    co_return outcome;
  }
  if (!isAllowedFromReply(outcome.action)) {
    outcome.result = ClientActionResult::fail(QStringLiteral("action not permitted from a reply: ") + outcome.action);
    co_return outcome;
  }
  // A reply opens pages only while the user lets an AI do that, as a tool call would.
  if (AiChatNavigationPref::isNavigationAction(outcome.action)) {
    const bool allowed = co_await AiChatNavigationPref::load();
    if (!allowed) {
      const QJsonObject refusal{{"ok", false},
                                {"error", "navigation_disabled"},
                                {"message", AiChatNavigationPref::blockedMessage()}};
      outcome.result = ClientActionResult{false, QJsonValue(refusal), QStringLiteral("navigation_disabled")};
      co_return outcome;
    }
  }
  ActionContext context;
  context.road = ActionRoad::replyAction;
  outcome.result = co_await m_registry.perform(outcome.action, args, AppActionRegistry::Confirm(), context);
  co_return outcome;
}
