#include "core/voice_assist/server_client_action_handler.h"

#include "core/design_system/halvix_texts.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/json_read.h"
#include "core/voice_assist/app_action_executors.h"
#include "core/voice_assist/client_action_bridge.h"
#include "l10n/keys/ai.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>

#include <deque>
#include <exception>

// The call ids claimed in this run.
class SeenCallIds {
public:
  std::deque<QString> order;
  QSet<QString> ids;

  // False when `id` is among the remembered ones; otherwise remembers it.
  bool remember(const QString& id) {
    if (ids.contains(id)) return false;
    ids.insert(id);
    order.push_back(id);
    while (order.size() > static_cast<size_t>(ServerClientActionHandler::rememberedCallIds)) {
      ids.remove(order.front());
      order.pop_front();
    }
    return true;
  }
};

// The hub's requests that wait for the user's answer now.
class HubAsks {
public:
  int waiting = 0;
  // The flood notice was shown since the queue last ran dry.
  bool told = false;
};

namespace {

SeenCallIds& seenCallIds() { return AppRoot::current().get<SeenCallIds>(); }
HubAsks& hubAsks() { return AppRoot::current().get<HubAsks>(); }

// Puts the hub's requests to the user one dialog at a time, and refuses
// those that come while the queue is full, telling the user once per flood.
AppActionRegistry::Confirm hubConfirmer() {
  return [](const HvAction& action, const QJsonObject& args, ActionContext& context) -> QCoro::Task<bool> {
    HubAsks& asks = hubAsks();
    if (asks.waiting >= ServerClientActionHandler::maxWaitingAsks) {
      context.refusal = ActionRefusal{QStringLiteral("too_many_requests"), QString()};
      if (!asks.told) {
        asks.told = true;
        MessageService::show(HalvixTexts::current().text(tx::aiActionTooManyRequests));
      }
      co_return false;
    }
    ++asks.waiting;
    struct Leave {
      HubAsks& asks;
      ~Leave() {
        if (--asks.waiting == 0) asks.told = false;
      }
    } leave{asks};
    const AppActionRegistry::Confirm ask = ClientActionBridge::navigatorConfirmer();
    const bool approved = co_await ask(action, args, context);
    co_return approved;
  };
}

QJsonObject failed(const QString& callId, const QString& error) {
  return QJsonObject{{"callId", callId}, {"ok", false}, {"value", QJsonValue::Null}, {"error", error}};
}

// The answer's error: the value's own "error", else its "message", else the text.
QString errorFrom(const QJsonValue& value, const QString& text) {
  if (value.isObject()) {
    for (const char* key : {"error", "message"}) {
      const QJsonValue field = value.toObject().value(QLatin1String(key));
      const QString said = field.isString() ? field.toString() : QString();
      if (!said.trimmed().isEmpty()) return said;
    }
  }
  if (!text.isEmpty()) return text;
  return QStringLiteral("unknown error");
}

}  // namespace

QCoro::Task<std::optional<QJsonObject>> ServerClientActionHandler::handle(QJsonObject request) {
  const QString callId =
      JsonRead::firstPresent(request, {u"callId", u"CallId", u"call_id"}).value_or(QString()).trimmed();
  if (callId.isEmpty() || !seenCallIds().remember(callId)) co_return std::nullopt;
  const QString tool = JsonRead::firstPresent(request, {u"tool", u"Tool"}).value_or(QString()).trimmed();
  if (tool.isEmpty()) co_return failed(callId, QStringLiteral("client action missing \"tool\""));
  QJsonValue args = request.value("args");
  if (args.isUndefined() || args.isNull()) args = request.value("Args");
  const QJsonObject toolArgs{{"action", tool}, {"args", args.isObject() ? args.toObject() : QJsonObject()}};

  try {
    ClientActionBridge bridge(HvActionSurface::aiChatPage, ActionRoad::aiHub, appActionRegistry());
    const McpToolResult result =
        co_await bridge.handle(QString::fromLatin1(ClientActionBridge::toolName), toolArgs,
                               hubConfirmer());
    QJsonParseError parseError;
    const QJsonDocument decoded = QJsonDocument::fromJson(result.text.toUtf8(), &parseError);
    QJsonValue value = QJsonValue(result.text);
    if (parseError.error == QJsonParseError::NoError) {
      if (decoded.isObject()) value = decoded.object();
      else if (decoded.isArray()) value = decoded.array();
    }
    QJsonObject answer{{"callId", callId}, {"ok", !result.isError}, {"value", value}};
    if (result.isError) answer.insert("error", errorFrom(value, result.text));
    co_return answer;
  } catch (const std::exception& error) {
    co_return failed(callId, QStringLiteral("the app could not perform \"") + tool + QStringLiteral("\": ") +
                                 QString::fromUtf8(error.what()));
  } catch (...) {
    // Whatever else went wrong, the hub is told the action failed.
    co_return failed(callId, QStringLiteral("the app could not perform \"") + tool + QStringLiteral("\": unknown error"));
  }
}
