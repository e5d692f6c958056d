#include "core/voice_assist/server_client_action_handler.h"

#include "core/runtime/service_owner.h"
#include "core/shared/utils/json_read.h"

#include <QJsonValue>
#include <QSet>

#include <deque>

// The call ids answered in this run.
class SeenCallIds {
public:
  std::deque<QString> order;
  QSet<QString> ids;

  // False when `id` is among the remembered ones; otherwise remembers it.
  bool remember(const QString& id) {
    if (ids.contains(id)) return false;
    ids.insert(id);
    order.push_back(id);
    if (order.size() > static_cast<size_t>(ServerClientActionHandler::rememberedCallIds)) {
      ids.remove(order.front());
      order.pop_front();
    }
    return true;
  }
};

namespace {
SeenCallIds& seenCallIds() { return AppRoot::current().get<SeenCallIds>(); }
}  // namespace

QCoro::Task<std::optional<QJsonObject>> ServerClientActionHandler::handle(QJsonObject request) {
  const QString callId = JsonRead::firstPresent(request, {u"callId", u"CallId", u"call_id"}).value_or(QString());
  if (callId.isEmpty() || !seenCallIds().remember(callId)) co_return std::nullopt;
  const QString tool = JsonRead::firstPresent(request, {u"tool", u"Tool"}).value_or(QString()).trimmed();
  const QString error = tool.isEmpty() ? QStringLiteral("Client action without a tool")
                                       : QStringLiteral("Client action not available in this app: ") + tool;
  co_return QJsonObject{{"callId", callId}, {"ok", false}, {"value", QJsonValue::Null}, {"error", error}};
}

