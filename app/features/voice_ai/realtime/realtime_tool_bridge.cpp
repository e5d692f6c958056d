/*
 * Builds the list of tools the model is offered and the callback that runs them. load() fetches
 * the server's tools and instructions, appends the app-action tool and keeps a map of the server
 * tools by name. runner() copies that map into a callback that sends each call either to the app's
 * action bridge or, after any needed confirmation, to the backend. Refusals, unknown names and
 * failed requests to the backend come back as output text for the model to read.
 */
#include "features/voice_ai/realtime/realtime_tool_bridge.h"

#include "features/voice_ai/realtime/realtime_json.h"
#include "features/voice_ai/voice_errors.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"
#include "core/voice_assist/ai_chat_navigation_pref.h"
#include "core/voice_assist/app_action_executors.h"
#include "core/voice_assist/call_target_resolver.h"
#include "core/voice_assist/client_action_bridge.h"
#include "core/voice_assist/sensitive_action_dialog.h"
#include "core/voice_assist/sensitive_actions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <exception>
#include <utility>

namespace {

// The MCP annotation, on the entry or under "annotations". Only a JSON
// boolean is a mark: "true" or 1 may be anything a server made up.
std::optional<bool> readOnlyHintOf(const QJsonObject& entry) {
  // The entry's own mark wins over the one under "annotations", and a top-level value that is not
  // a boolean does not hide the nested one. With neither, the result is empty, which is not the
  // same as an explicit false.
  for (const QJsonObject& where : {entry, JsonRead::object(entry, u"annotations")}) {
    const QJsonValue hint = JsonRead::field(where, u"readOnlyHint");
    if (hint.isBool()) return hint.toBool();
  }
  return std::nullopt;
}

// Runs one server tool: confirmation if required, then the request, then its answer turned into
// output text. The arguments are held by value since they are used after the dialog's wait.
QCoro::Task<QString> runServerTool(McpToolDef tool, QJsonObject arguments, RealtimeToolBridge::Approver approve) {
  const QString name = tool.name;
  if (mcpToolNeedsConfirmation(tool, false)) {
    const ConfirmSummary summary = sensitiveMcpToolSummary(name, arguments);
    const bool approved = co_await approve(summary.detail, summary.title);
    // A refusal ends the call before any request is made, and the model is told "user_declined" as
    // the tool's result.
    if (!approved) {
      const QString declined = RealtimeJson::failed(QStringLiteral("user_declined"));
      co_return declined;
    }
  }
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(QJsonObject{{"name", name}, {"arguments", RealtimeJson::compact(arguments)}});
  // A tool may have effects, and a repeated request could carry them out twice.
  options.allowRetry = false;
  std::exception_ptr failure;
  QString output;
  try {
    const QString path = QString::fromLatin1(RealtimeToolBridge::toolPath);
    const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
    const QJsonObject data = answer.data.value_or(QJsonObject());
    const QString text = JsonRead::optString(data.value(QStringLiteral("output"))).value_or(QString());
    // Only an "ok" that reads as true is a success; a missing body or field counts as failure. The
    // model still gets a text when the server sends none: {"ok":true} on success, "tool failed"
    // otherwise.
    if (JsonRead::optBoolean(data.value(QStringLiteral("ok"))).value_or(false)) {
      output = text.isEmpty() ? QStringLiteral("{\"ok\":true}") : text;
    } else {
      output = RealtimeJson::failed(text.isEmpty() ? QStringLiteral("tool failed") : text);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed request is reported and becomes an ordinary output, so the exception does not travel
  // on into the session.
  if (failure) {
    const QString text = VoiceErrors::textOf(failure);
    AppErrors::report(text, QStringLiteral("realtime.tool.") + name);
    const QString reported = RealtimeJson::failed(text);
    co_return reported;
  }
  co_return output;
}

}  // namespace

QJsonObject RealtimeToolBridge::decodeSchema(const QJsonValue& value) {
  if (value.isObject()) return value.toObject();
  if (value.isString() && !value.toString().trimmed().isEmpty()) {
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    if (document.isObject()) return document.object();
  }
  // Also reached for blank text, broken JSON and text holding an array, so a tool with an unusable
  // schema is still offered, as one without described parameters.
  return QJsonObject{{"type", "object"}, {"properties", QJsonObject()}};
}

QCoro::Task<RealtimeToolBridge> RealtimeToolBridge::load() {
  RealtimeToolBridge bridge;
  QList<RealtimeTool> serverTools;
  std::exception_ptr failure;
  // Covers the backend part only. If it throws, the tools gathered so far are kept and the
  // app-action tool is still added below.
  try {
    ApiRequestOptions options;
    options.allowRetry = false;
    const QString path = QString::fromLatin1(toolsPath);
    const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
    const QJsonObject data = answer.data.value_or(QJsonObject());
    bridge.m_instructions = JsonRead::optString(data.value(QStringLiteral("instructions"))).value_or(QString());
    const QJsonValue list = data.value(QStringLiteral("tools"));
    for (const QJsonValue& element : list.isArray() ? list.toArray() : QJsonArray()) {
      // Entries that are not objects or have no name are skipped one by one, and the rest of the
      // list is still used.
      if (!element.isObject()) continue;
      const QJsonObject entry = element.toObject();
      const QString name = JsonRead::optString(entry.value(QStringLiteral("name"))).value_or(QString());
      if (name.isEmpty()) continue;
      // Presence decides, not content: an entry with "parametersJson" set to null gets the empty
      // schema even if "parameters" is filled.
      const QJsonValue schema = entry.contains(QStringLiteral("parametersJson")) ? entry.value(QStringLiteral("parametersJson"))
                                                                                 : entry.value(QStringLiteral("parameters"));
      RealtimeTool tool{name, JsonRead::optString(entry.value(QStringLiteral("description"))).value_or(QString()),
                        decodeSchema(schema)};
      serverTools.append(tool);
      // The list is what the model sees; this map is what runner() looks up when the model calls.
      // The read-only mark is kept only here, for the confirmation check.
      bridge.m_serverTools.insert(name, McpToolDef{name, tool.description, tool.parameters, readOnlyHintOf(entry)});
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppErrors::report(VoiceErrors::textOf(failure), QStringLiteral("realtime.tools.load"));

  const bool navigation = co_await AiChatNavigationPref::load();
  const QSet<QString> excluded{QStringLiteral("set_theme_mode"),   QStringLiteral("set_design"),
                               QStringLiteral("set_language"),     QStringLiteral("toggle_setting"),
                               QStringLiteral("set_voice_engine"), QStringLiteral("set_ai_provider")};
  // Navigation is mentioned to the model only when the user's preference allows it. The excluded
  // actions are the same either way.
  const QString intro = QStringLiteral("Do ONE thing inside the running Halvix app on the user's device — ") +
                        (navigation ? QStringLiteral("navigate, scroll, ") : QStringLiteral("scroll, ")) +
                        QStringLiteral("place or answer a call. Use this for anything that has to happen ON the "
                                       "phone (e.g. the user asking you to CALL them: start_call with target \"me\"). "
                                       "Pick `action` and pass `args`. Available actions:");
  const McpToolDef appTool = ClientActionBridge::dispatcherTool(excluded, intro);
  bridge.m_tools = serverTools;
  bridge.m_tools.append(RealtimeTool{appTool.name, appTool.description, appTool.parameters});
  co_return bridge;
}

// Without an approver the app's own dialog is used. The callback captures copies of the map and
// the approver, so it keeps working after the bridge object is gone.
RealtimeToolCallback RealtimeToolBridge::runner(Approver approve) const {
  if (!approve) approve = [](QString detail, QString title) { return confirmSensitiveViaNavigator(detail, title); };
  const QHash<QString, McpToolDef> serverTools = m_serverTools;
  return [serverTools, approve](QString name, QJsonObject arguments) -> QCoro::Task<QString> {
    // App tools are matched first, so a server tool listed under such a name is not reached
    // through this callback.
    if (ClientActionBridge::isClientTool(name)) {
      ClientActionBridge bridge(HvActionSurface::voiceConversation, ActionRoad::realtime, appActionRegistry());
      // The confirmation is built for each call, because it decides by that call's own arguments.
      AppActionRegistry::Confirm confirm = confirmSensitiveFor(arguments);
      const McpToolResult result = co_await bridge.handle(name, arguments, std::move(confirm));
      co_return result.text;
    }
    const auto server = serverTools.constFind(name);
    if (server != serverTools.constEnd()) {
      const QString output = co_await runServerTool(*server, arguments, approve);
      co_return output;
    }
    // The model may name a tool that was not offered; it gets an error to read instead of silence.
    const QString unknown = RealtimeJson::failed(QStringLiteral("unknown tool: ") + name);
    co_return unknown;
  };
}

AppActionRegistry::Confirm RealtimeToolBridge::confirmSensitiveFor(QJsonObject toolArguments) {
  return [toolArguments](const HvAction& action, const QJsonObject& args,
                         ActionContext& context) -> QCoro::Task<bool> {
    // By voice only a call is worth a question; anything else sensitive is refused unasked.
    if (action.name != u"start_call") co_return false;
    // The target is read from the "args" object inside the tool's own arguments, as the model sent
    // them. A missing one becomes empty text and goes through the same self-target test.
    const QJsonObject actionArgs = JsonRead::object(toolArguments, u"args");
    const QString target = JsonRead::optString(actionArgs.value(QStringLiteral("target"))).value_or(QString());
    if (CallTargetResolver::isSelfTarget(target, QString())) co_return true;
    const AppActionRegistry::Confirm ask = ClientActionBridge::navigatorConfirmer();
    // For a call to someone else the user's answer in the dialog is the result, and it is the
    // action's original arguments that are passed on to it.
    const bool approved = co_await ask(action, args, context);
    co_return approved;
  };
}
