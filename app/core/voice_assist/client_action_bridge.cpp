/*
 * Offers the app's UI actions to an AI as one tool and turns a call of that tool into a run in the
 * action registry. The catalogue from hvUiActions() is filtered into a description and an enum of
 * names. The name the model picks comes back through handle(), which checks it, applies the
 * navigation switch and passes it on with this object's surface and road. The confirmer built here
 * is handed in by the caller and writes the user's decision into the ActionContext it is given.
 */
#include "core/voice_assist/client_action_bridge.h"

#include "core/voice_assist/ai_chat_navigation_pref.h"
#include "core/voice_assist/resolved_action_summary.h"
#include "core/voice_assist/sensitive_action_dialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace {

QSet<QString> nameSet(std::initializer_list<const char*> names) {
  QSet<QString> out;
  for (const char* name : names) out.insert(QString::fromLatin1(name));
  return out;
}

// A required parameter `mode` with the enum values voice and video becomes "mode*:voice|video"; an
// optional `amount` of type string becomes "amount:string".
QString paramHint(const HvActionParam& param) {
  QString hint = param.name;
  if (param.required) hint += u'*';
  hint += u':';
  hint += param.enumValues ? param.enumValues->join(u'|') : param.type;
  return hint;
}

QString compact(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

// The registry is kept by reference, so it must outlive the bridge and any handle() call that is
// still suspended.
ClientActionBridge::ClientActionBridge(HvActionSurface surface, ActionRoad road, AppActionRegistry& registry)
    : m_surface(surface), m_road(road), m_registry(registry) {}

const QSet<QString>& ClientActionBridge::settingsActions() { return hvSettingsActionNames(); }

// An action has to pass three filters: the "app" surface, `only` when given, and the exclusions. A
// name in both `only` and `excludeActions` is left out.
McpToolDef ClientActionBridge::dispatcherTool(const std::optional<QSet<QString>>& excludeActions,
                                              const std::optional<QString>& intro,
                                              const std::optional<QSet<QString>>& only) {
  // Read once, so the filter and the introduction below agree. This is no coroutine and takes the
  // value at hand, whereas handle() awaits load() before it acts.
  const bool navigationAllowed = AiChatNavigationPref::allowed();
  AiChatNavigationPref::warmUp();
  QSet<QString> excluded = excludeActions.value_or(QSet<QString>());
  // Scrolling stays listed, as it opens no page. The names are spelled out here while handle()
  // asks isNavigationAction(), so the two have to be kept in step.
  if (!navigationAllowed) excluded.unite(nameSet({"navigate", "support_navigate", "switch_tab", "go_back"}));

  QStringList lines;
  QJsonArray names;
  for (const HvAction& row : hvUiActions()) {
    if (!row.surfaces.contains(QStringLiteral("app"))) continue;
    if (only && !only->contains(row.name)) continue;
    if (excluded.contains(row.name)) continue;
    QStringList hints;
    for (const HvActionParam& param : row.params) hints.append(paramHint(param));
    lines.append(QStringLiteral("- ") + row.name + u'(' + hints.join(QStringLiteral(", ")) + QStringLiteral(") [") +
                 hvActionRiskName(row.risk) + QStringLiteral("]: ") + row.description);
    // Added together with the description line, so the enum and the text name the same actions in
    // the same order.
    names.append(row.name);
  }
  // A caller's intro replaces the whole text, including the mention of navigation, and should lead
  // into the list that follows it.
  const QString introduction =
      intro ? *intro
            : QStringLiteral("Perform ONE client-side UI action inside the running Halvix app (change theme/design, ") +
                  (navigationAllowed ? QStringLiteral("navigate, ") : QString()) +
                  QStringLiteral("scroll, toggle a setting). Pick `action` and pass `args` matching that action. Acts "
                                 "ON the app itself, not devices/account. Available actions:");
  McpToolDef tool;
  tool.name = QString::fromLatin1(toolName);
  tool.description = introduction + u'\n' + lines.join(u'\n');
  // The schema says nothing about what belongs inside `args`; the model learns that from the
  // parameter hints in the description.
  tool.parameters = QJsonObject{
      {"type", "object"},
      {"additionalProperties", false},
      {"required", QJsonArray{"action", "args"}},
      {"properties",
       QJsonObject{{"action", QJsonObject{{"type", "string"}, {"enum", names}, {"description", "Which client action to perform."}}},
                   {"args", QJsonObject{{"type", "object"},
                                        {"description", "Arguments for the chosen action; validated against its schema."}}}}}};
  return tool;
}

McpToolDef ClientActionBridge::settingsDispatcherTool() {
  return dispatcherTool(std::nullopt,
                        QStringLiteral("Change ONE Halvix app SETTING (theme, design, language, a notification/privacy "
                                       "toggle, the voice engine, or which AI provider answers). Pick `action` and pass "
                                       "`args` matching it. This helper only changes settings — it cannot control "
                                       "smart-home devices. Available settings:"),
                        settingsActions());
}

QList<McpToolDef> ClientActionBridge::withClientActions(const QList<McpToolDef>& tools) {
  QList<McpToolDef> out = tools;
  // Appended without looking for an earlier dispatcher, so call this once per list.
  out.append(dispatcherTool(settingsActions()));
  return out;
}

QCoro::Task<McpToolResult> ClientActionBridge::handle(QString name, QJsonObject toolArgs,
                                                      AppActionRegistry::Confirm confirm) {
  if (!isClientTool(name)) co_return McpToolResult{true, QStringLiteral("not a client action: ") + name};
  const QJsonValue action = toolArgs.value("action");
  if (!action.isString())
    co_return McpToolResult{true, QStringLiteral("perform_app_action: \"action\" must be a string")};
  const QString actionName = action.toString();
  // Missing or non-object `args` become an empty object instead of an error at this point.
  const QJsonObject args = toolArgs.value("args").isObject() ? toolArgs.value("args").toObject() : QJsonObject();

  // Checked again at call time, because the switch may have changed since the tool list was built.
  if (AiChatNavigationPref::isNavigationAction(actionName)) {
    const bool allowed = co_await AiChatNavigationPref::load();
    if (!allowed)
      co_return McpToolResult{true, compact(QJsonObject{{"ok", false},
                                                        {"error", "navigation_disabled"},
                                                        {"message", AiChatNavigationPref::blockedMessage()}})};
  }
  ActionContext context;
  context.surface = m_surface;
  context.road = m_road;
  // The context lives in this coroutine's frame, so it stays valid while the registry and the
  // confirmer are suspended.
  const ClientActionResult result = co_await m_registry.perform(actionName, args, std::move(confirm), context);
  co_return McpToolResult{!result.ok, compact(result.toJson())};
}

AppActionRegistry::Confirm ClientActionBridge::navigatorConfirmer() {
  return [](const HvAction& action, const QJsonObject& args, ActionContext& context) -> QCoro::Task<bool> {
    // The action and arguments arrive as references and are copied before the first co_await,
    // since the caller's objects may be gone after it. The context is only pointed at, because the
    // caller needs to see the changes, so it must live until the task ends.
    const HvAction row = action;
    const QJsonObject asked = args;
    ActionContext* const decided = &context;
    const ResolvedActionSummary summary = co_await resolvedClientActionSummary(row, asked);
    // A refusal ends here without a dialog, and its reason reaches the caller through the context.
    if (summary.refusal) {
      decided->refusal = summary.refusal;
      co_return false;
    }
    const bool approved = co_await confirmSensitiveViaNavigator(summary.detail, summary.title);
    if (!approved) {
      decided->refusal = ActionRefusal{QStringLiteral("user_declined"), QString()};
      co_return false;
    }
    // Written after approval only. When the summary found no single person, the context's id is
    // left as it was.
    if (row.name == u"start_call" && summary.approvedUserId) decided->approvedCallTargetId = summary.approvedUserId;
    if (summary.aiSpokenCallPlan) decided->aiSpokenCallPlan = summary.aiSpokenCallPlan;
    co_return true;
  };
}
