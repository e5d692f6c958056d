#include "core/services/ai_chat/chat_service.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonValue>

#include <stdexcept>

namespace {

const QString kChatRoomBase = QStringLiteral("/ChatRoom");

ApiQuery userQuery(const QString& userId, const QString& chatRoomId = {}) {
  ApiQuery query{{QStringLiteral("userId"), userId}};
  if (!chatRoomId.isEmpty()) query.append({QStringLiteral("chatRoomId"), chatRoomId});
  return query;
}

// The answer's data when the server sent an object (the REST client wraps
// lists and scalars under "value").
std::optional<QJsonObject> objectData(const ApiResponse& response) {
  if (!response.data) return std::nullopt;
  const QJsonObject& data = *response.data;
  if (data.size() == 1 && data.contains(QLatin1String("value")) && !data.value(QLatin1String("value")).isObject())
    return std::nullopt;
  return data;
}

QCoro::Task<QList<ChatRoom>> fetchRooms(QString path, ApiQuery query) {
  ApiRequestOptions options;
  options.query = std::move(query);
  const ApiResponse response = co_await ApiClient::request(std::move(path), std::move(options));
  co_return ChatService::roomsFrom(response.data);
}

}  // namespace

QList<ChatRoom> ChatService::roomsFrom(const std::optional<QJsonObject>& data) {
  QList<ChatRoom> rooms;
  if (!data) return rooms;
  const QJsonValue list = data->value(QLatin1String("value"));
  if (!list.isArray()) return rooms;
  for (const QJsonValue& e : list.toArray())
    if (e.isObject()) rooms.append(ChatRoom::fromMap(e.toObject()));
  return rooms;
}

QCoro::Task<QList<ChatRoom>> ChatService::listRooms(QString userId) {
  return fetchRooms(kChatRoomBase + QStringLiteral("/getByUserId"), userQuery(userId));
}

QCoro::Task<QList<ChatRoom>> ChatService::listLatest(QString userId) {
  ApiQuery query = userQuery(userId);
  query.append({QStringLiteral("from"), QStringLiteral("0")});
  query.append({QStringLiteral("to"), QStringLiteral("50")});
  return fetchRooms(kChatRoomBase + QStringLiteral("/latest"), std::move(query));
}

QCoro::Task<ChatRoom> ChatService::getRoom(QString roomId) {
  const QString path = kChatRoomBase + u'/' + ApiPath::idSegment(roomId);
  const ApiResponse response = co_await ApiClient::request(path);
  co_return ChatRoom::fromMap(response.data.value_or(QJsonObject()));
}

QCoro::Task<bool> ChatService::deleteRoom(QString roomId, QString userId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = userQuery(userId);
  const QString path = kChatRoomBase + u'/' + ApiPath::idSegment(roomId);
  (void)co_await ApiClient::request(path, std::move(options));
  co_return true;
}

QCoro::Task<ChatSendResult> ChatService::sendMessageMeta(QString message, QString userId, ChatSendOptions send) {
  QJsonObject body{{"message", message}};
  if (!send.sharedProviderId.isEmpty()) {
    body.insert("server", "shared");
    body.insert("sharedProviderId", send.sharedProviderId);
  }
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = userQuery(userId, send.chatRoomId);
  options.body = ApiBody(body);
  const ApiResponse response = co_await ApiClient::request(kChatRoomBase + QStringLiteral("/sendMessage"), std::move(options));
  const std::optional<QJsonObject> data = objectData(response);
  if (!data) throw std::runtime_error("Unexpected response payload");

  ChatSendResult result;
  const QString provider = JsonRead::optString(JsonRead::field(*data, u"resolvedProviderName")).value_or(QString());
  if (!provider.isEmpty()) result.resolvedProviderName = provider;
  const QJsonValue fallback = JsonRead::field(*data, u"usedFallback");
  result.usedFallback = fallback.isBool() && fallback.toBool();
  const QString status = JsonRead::optString(JsonRead::field(*data, u"aiStatus")).value_or(QString()).trimmed();
  if (!status.isEmpty()) result.aiStatus = status;
  const QJsonValue room = JsonRead::field(*data, u"chatRoom");
  result.chatRoom = ChatRoom::fromMap(room.isObject() ? room.toObject() : *data);

  if (!provider.isEmpty())
    for (auto it = result.chatRoom.messages.rbegin(); it != result.chatRoom.messages.rend(); ++it) {
      if (it->role != u"assistant") continue;
      if (!it->providerName) it->providerName = provider;
      break;
    }
  co_return result;
}

QCoro::Task<ChatRoom> ChatService::sendMessage(QString message, QString userId, QString chatRoomId) {
  ChatSendOptions options;
  options.chatRoomId = std::move(chatRoomId);
  const ChatSendResult result = co_await sendMessageMeta(std::move(message), std::move(userId), std::move(options));
  co_return result.chatRoom;
}

QCoro::Task<std::optional<QString>> ChatService::appendTurn(ChatAppendTurn turn) {
  QJsonObject body{{"userMessage", turn.userMessage},
                   {"assistantMessage", turn.assistantMessage},
                   {"sentTokenCount", turn.sentTokenCount},
                   {"receivedTokenCount", turn.receivedTokenCount}};
  if (!turn.server.isEmpty()) body.insert("server", turn.server);
  if (!turn.model.isEmpty()) body.insert("model", turn.model);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = userQuery(turn.userId, turn.chatRoomId);
  options.body = ApiBody(body);
  const ApiResponse response = co_await ApiClient::request(kChatRoomBase + QStringLiteral("/appendTurn"), std::move(options));
  const std::optional<QJsonObject> data = objectData(response);
  if (!data) co_return std::nullopt;
  const QString roomId = JsonRead::optString(JsonRead::field(*data, u"chatRoomId")).value_or(QString());
  if (roomId.isEmpty()) co_return std::nullopt;
  co_return roomId;
}
