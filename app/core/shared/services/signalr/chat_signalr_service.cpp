#include "core/shared/services/signalr/chat_signalr_service.h"

#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/api_hub_options.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/utils/json_read.h"
#include "core/voice_assist/server_client_action_handler.h"

#include <QPointer>

#include <utility>

namespace {

std::optional<QJsonObject> roomRecord(const QJsonObject& payload) {
  for (const char* key : {"chatRoom", "ChatRoom"}) {
    const QJsonValue v = payload.value(QLatin1String(key));
    if (v.isObject()) return v.toObject();
  }
  return std::nullopt;
}

}  // namespace

ChatSignalRService::ChatSignalRService(QObject* parent) : QObject(parent) {}

ChatSignalRService::~ChatSignalRService() {
  ++m_generation;
  if (!m_hub) return;
  m_hub->disconnect(this);
  // A clean close for the server; nothing reaches the screen any more.
  fireAndForget(stopHubQuietly(std::move(m_hub)), QStringLiteral("chat.hub.stop"));
}

std::optional<ChatHubMessage> ChatSignalRService::readMessage(const QJsonObject& payload) {
  const std::optional<QJsonObject> room = roomRecord(payload);
  std::optional<QString> roomId = JsonRead::firstPresent(payload, {u"chatRoomId", u"ChatRoomId"});
  if (!roomId && room) roomId = JsonRead::firstPresent(*room, {u"Id", u"id"});
  if (!roomId) roomId = JsonRead::firstPresent(payload, {u"id", u"Id"});
  if (roomId.value_or(QString()).isEmpty()) return std::nullopt;
  return ChatHubMessage{*roomId, JsonRead::firstPresent(payload, {u"message", u"Message"}).value_or(QString()), room};
}

std::optional<ChatHubVoice> ChatSignalRService::readVoice(const QJsonObject& payload) {
  std::optional<QString> roomId;
  if (const auto room = roomRecord(payload)) roomId = JsonRead::firstPresent(*room, {u"Id", u"id"});
  if (!roomId) roomId = JsonRead::firstPresent(payload, {u"chatRoomId", u"ChatRoomId"});
  const QString audio = JsonRead::firstPresent(payload, {u"audio", u"Audio"}).value_or(QString());
  if (roomId.value_or(QString()).isEmpty() || audio.isEmpty()) return std::nullopt;
  return ChatHubVoice{*roomId, audio};
}

void ChatSignalRService::notifyState(bool up) {
  if (m_onState) m_onState(up);
}

void ChatSignalRService::bindEvents(HubConnection& hub) {
  hub.onArguments(QStringLiteral("ReceiveMessage"), this, [this](const QJsonArray& args) {
    const auto payload = hubPayloadObject(args);
    if (!payload) return;
    if (const auto message = readMessage(*payload); message && m_onMessage) m_onMessage(*message);
  });
  // Replies arrive whole in ReceiveMessage; partial ones change nothing.
  hub.onArguments(QStringLiteral("ReceiveMessageDelta"), this, [](const QJsonArray&) {});
  hub.onArguments(QStringLiteral("ReceiveClientAction"), this, [origin = QPointer<HubConnection>(&hub)](
                                                                    const QJsonArray& args) {
    const auto payload = hubPayloadObject(args);
    if (!payload) return;
    fireAndForget(answerClientAction(origin, *payload), QStringLiteral("chat.hub.client_action"));
  });
  hub.onArguments(QStringLiteral("ReceiveVoice"), this, [this](const QJsonArray& args) {
    const auto payload = hubPayloadObject(args);
    if (!payload) return;
    if (const auto voice = readVoice(*payload); voice && m_onVoice) m_onVoice(*voice);
  });
}

// The answer goes back over the connection that asked, never a newer one.
QCoro::Task<> ChatSignalRService::answerClientAction(QPointer<HubConnection> origin, QJsonObject request) {
  try {
    const std::optional<QJsonObject> result = co_await ServerClientActionHandler::handle(std::move(request));
    if (!result || !origin) co_return;
    const QJsonArray arguments{*result};
    (void)co_await origin->invoke(QStringLiteral("ClientActionResult"), arguments);
  } catch (...) {
    // The server gets no answer then.
  }
}

QCoro::Task<> ChatSignalRService::connect(StateCallback onState, MessageCallback onMessage, VoiceCallback onVoice) {
  QPointer<ChatSignalRService> self(this);
  const quint64 generation = ++m_generation;
  const AuthSession session = co_await AuthStorage::readLive();
  if (!self || generation != m_generation) co_return;
  if (session.userId.value_or(QString()).isEmpty()) co_return;
  const QString base = secureHubBaseUrl();

  m_onState = std::move(onState);
  m_onMessage = std::move(onMessage);
  m_onVoice = std::move(onVoice);

  // The earlier connection goes first: left running it would deliver every
  // reply a second time.
  if (std::unique_ptr<HubConnection> earlier = std::move(m_hub)) {
    earlier->disconnect(this);
    co_await stopHubQuietly(std::move(earlier));
    if (!self || generation != m_generation) co_return;
  }

  HubConnectionOptions options = apiHubOptions(base, QLatin1String(hubPath), session);
  options.reconnectDelay = &DMSSignalRService::defaultRetryDelay;
  auto hub = std::make_unique<HubConnection>(options);
  bindEvents(*hub);

  const std::function<bool()> stillWanted = [self, generation] { return self && generation == self->m_generation; };
  const bool started = co_await startHubWithRefresh(hub.get(), stillWanted);
  if (!self || generation != m_generation) {
    co_await stopHubQuietly(std::move(hub));
    co_return;
  }
  if (!started) {
    co_await stopHubQuietly(std::move(hub));
    if (self && generation == m_generation) notifyState(false);
    co_return;
  }
  m_hub = std::move(hub);
  QObject::connect(m_hub.get(), &HubConnection::reconnected, this, [this](const QString&) { notifyState(true); });
  QObject::connect(m_hub.get(), &HubConnection::closed, this, [this](const QString&) { notifyState(false); });
  notifyState(true);
}

QCoro::Task<> ChatSignalRService::disconnect() {
  ++m_generation;
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  if (!hub) co_return;
  QPointer<ChatSignalRService> self(this);
  hub->disconnect(this);
  co_await stopHubQuietly(std::move(hub));
  if (self) notifyState(false);
}

bool ChatSignalRService::connected() const { return m_hub && m_hub->isConnected(); }

QCoro::Task<> ChatSignalRService::sendMessage(QString chatRoomId, QString message) {
  // Never a silent success: the caller falls back to REST.
  if (!m_hub) throw HubException::notConnected();
  const QJsonArray arguments{QJsonObject{{"message", message}, {"chatRoomId", chatRoomId}}};
  (void)co_await m_hub->invoke(QStringLiteral("SendMessage"), arguments);
}

QCoro::Task<> ChatSignalRService::sendVoice(QString audioBase64, QString chatRoomId) {
  if (!m_hub) throw HubException::notConnected();
  const QJsonArray arguments{audioBase64, true, chatRoomId};
  (void)co_await m_hub->invoke(QStringLiteral("SendVoice"), arguments);
}

QCoro::Task<> ChatSignalRService::quietCall(QString method, QJsonArray arguments) {
  if (!m_hub) co_return;
  try {
    (void)co_await m_hub->invoke(std::move(method), std::move(arguments));
  } catch (...) {
    // The room on screen is a hint to the server; the screen goes on without it.
  }
}

QCoro::Task<> ChatSignalRService::setActiveChatRoom(QString chatRoomId) {
  return quietCall(QStringLiteral("SetActiveChatRoom"), QJsonArray{chatRoomId});
}

QCoro::Task<> ChatSignalRService::clearActiveChatRoom(QString chatRoomId) {
  return quietCall(QStringLiteral("ClearActiveChatRoom"), QJsonArray{chatRoomId});
}
