/*
 * Gets the assistant's reply to a spoken text from an on-device tool loop or from the cloud chat.
 * ask reads the provider order once, waits for the cloud check and tries the preferred side first,
 * then the other; without a cloud only the local side is tried. The helpers return no value when
 * their side has no usable reply, and ask then turns to the other side or to a fixed text. A weak
 * pointer to m_alive tells after a wait whether the object still exists.
 */
#include "features/voice_ai/voice_chat_answerer.h"

#include "core/observability/app_errors.h"
#include "core/design_system/halvix_texts.h"
#include "core/local_ai/local_mcp_service.h"
#include "core/local_ai/local_mcp_tool_loop.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "l10n/keys/voice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <exception>

namespace {

// The text form of a JSON value; empty for none, objects and lists.
QString textOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// Falls back only when the first key is missing or null. With "message" null and "Message" "Hi"
// the result is "Hi"; with "message" an empty string it stays empty.
QJsonValue either(const QJsonObject& o, const char* camel, const char* pascal) {
  const QJsonValue first = o.value(QLatin1String(camel));
  return first.isUndefined() || first.isNull() ? o.value(QLatin1String(pascal)) : first;
}

}  // namespace

VoiceChatAnswerer::VoiceChatAnswerer(std::optional<QString> chatRoomId) : m_chatRoomId(std::move(chatRoomId)) {
  // An empty id counts as no room, so cloudSend does not send it as a parameter.
  if (m_chatRoomId && m_chatRoomId->isEmpty()) m_chatRoomId.reset();
}

QString VoiceChatAnswerer::noCloudReply() {
  return HalvixTexts::current().text(tx::voiceNoCloud);
}

QString VoiceChatAnswerer::noReply() { return HalvixTexts::current().text(tx::voiceNoReply); }

void VoiceChatAnswerer::notice(const QString& text) {
  if (m_notice && !text.isEmpty()) m_notice(text);
}

void VoiceChatAnswerer::startCloudCheck() {
  // One check serves the object's whole life: it is not started again while it runs or once
  // m_cloud has a value.
  if (m_cloud || m_cloudChecking) return;
  m_cloudChecking = true;
  const std::weak_ptr<bool> alive = m_alive;
  // The pointer and the flag are passed as parameters, which the coroutine frame keeps. Captures
  // would live in the lambda object, which is gone once this statement ends.
  fireAndForget(
      [](VoiceChatAnswerer* self, std::weak_ptr<bool> alive) -> QCoro::Task<> {
        // A check that throws leaves this false. m_cloud still gets a value, which ends the loop
        // in cloud().
        bool cloud = false;
        try {
          cloud = co_await AiCloudAvailability::hasCloud();
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("voice_chat_answerer.start_cloud_check"));
        }
        if (alive.expired()) co_return;
        self->m_cloud = cloud;
        self->m_cloudChecking = false;
      }(this, alive),
      QStringLiteral("voice.cloudCheck"));
}

QCoro::Task<bool> VoiceChatAnswerer::cloud() {
  const std::weak_ptr<bool> alive = m_alive;
  startCloudCheck();
  while (!m_cloud) {
    // Callers that come during a check share it by looking again every 20 ms until m_cloud is set.
    co_await delay(Millis(20));
    if (alive.expired()) co_return false;
  }
  co_return bool(*m_cloud);
}

QCoro::Task<QString> VoiceChatAnswerer::ask(QString text, AiTurnListener progress) {
  const std::weak_ptr<bool> alive = m_alive;
  if (!m_order) {
    const QList<VoiceTalkProvider> order = co_await VoiceTalkPriority::order();
    if (alive.expired()) co_return noReply();
    m_order = order;
  }
  const bool hasCloud = co_await cloud();
  if (alive.expired()) co_return noReply();
  if (!hasCloud) {
    const std::optional<QString> local = co_await tryLocal(text, progress);
    co_return local ? *local : noCloudReply();
  }
  std::optional<QString> reply;
  if (VoiceTalkPriority::onDeviceFirst(*m_order)) {
    // Read before the attempt, so the notice depends on whether the tool server was active when
    // the local side was asked.
    const bool toolServer = LocalMcpService::isActive();
    reply = co_await tryLocal(text, progress);
    if (alive.expired()) co_return noReply();
    if (!reply) {
      if (toolServer) notice(HalvixTexts::current().text(tx::voiceOnDeviceUnavailable));
      reply = co_await cloudSend(text);
    }
  } else {
    reply = co_await cloudSend(text);
    if (alive.expired()) co_return noReply();
    if (!reply) {
      notice(HalvixTexts::current().text(tx::voiceCloudUnavailable));
      reply = co_await tryLocal(text, progress);
    }
  }
  co_return reply ? *reply : noReply();
}

QCoro::Task<std::optional<QString>> VoiceChatAnswerer::tryLocal(QString text, AiTurnListener progress) {
  const std::weak_ptr<bool> alive = m_alive;
  LocalMcpToolLoop& loop = LocalMcpToolLoop::instance();
  std::optional<QString> reply;
  try {
    reply = co_await loop.tryAsk(text, progress);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_chat_answerer.try_local"));
  }
  if (alive.expired()) co_return std::nullopt;
  // A blank reply counts as none, so that ask can turn to the cloud.
  if (reply && !reply->trimmed().isEmpty()) co_return reply;
  notice(loop.takeSelfLimitNotice());
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> VoiceChatAnswerer::cloudSend(QString text) {
  const std::weak_ptr<bool> alive = m_alive;
  try {
    const std::optional<QString> userId = co_await AuthStorage::getUserId();
    if (alive.expired()) co_return std::nullopt;
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.query = {{QStringLiteral("userId"), userId.value_or(QString())}};
    // The first message may go without a room. The id in the response is kept below, so the next
    // message continues in that room.
    if (m_chatRoomId) options.query.append({QStringLiteral("chatRoomId"), *m_chatRoomId});
    options.body = ApiBody(QJsonObject{{QStringLiteral("message"), text}});
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/ChatRoom/sendMessage"), std::move(options));
    if (alive.expired() || !response.data) co_return std::nullopt;
    const QJsonObject data = *response.data;
    const QString room = textOf(either(data, "chatRoomId", "ChatRoomId"));
    if (!room.isEmpty()) m_chatRoomId = room;
    QString reply = textOf(either(data, "message", "Message"));
    // Without a direct message the reply is taken from the last entry of the room's message list.
    if (reply.trimmed().isEmpty()) {
      const QJsonObject chatRoom = either(data, "chatRoom", "ChatRoom").toObject();
      const QJsonArray messages = either(chatRoom, "messages", "Messages").toArray();
      if (!messages.isEmpty() && messages.last().isObject())
        reply = textOf(either(messages.last().toObject(), "receivedMessage", "ReceivedMessage"));
    }
    if (!reply.trimmed().isEmpty()) {
      // Counted only for a reply with text and a known room, which may be the one this response
      // has just named.
      if (m_chatRoomId) ++m_filedTurns;
      co_return reply;
    }
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_chat_answerer.cloud_send"));
  }
  co_return std::nullopt;
}
