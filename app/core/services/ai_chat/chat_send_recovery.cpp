#include "core/services/ai_chat/chat_send_recovery.h"

#include "core/shared/services/signalr/hub_exception.h"
#include "core/shared/utils/util.h"

#include <QStringList>

namespace {

QCoro::Task<std::optional<ChatRoom>> readBack(QString roomId) {
  try {
    ChatRoom room = co_await ChatService::getRoom(roomId);
    co_return room;
  } catch (...) {
    // An unread room is an answer of its own: the caller sends nothing again.
    co_return std::nullopt;
  }
}

}  // namespace

bool ChatSendRecovery::isConnectionDropped(const QString& errorText) {
  static const QStringList phrases{
      "invocation canceled due to the underlying connection", "connection being closed",
      "the underlying connection was closed",                "connection was closed",
      "connection disconnected",                             "the connection is not in the 'connected' state",
      "cannot send data if the connection is not in the",
  };
  const QString text = errorText.toLower();
  for (const QString& phrase : phrases)
    if (text.contains(phrase)) return true;
  return false;
}

bool ChatSendRecovery::isConnectionDropped(const std::exception& error) {
  if (const auto* hub = dynamic_cast<const HubException*>(&error)) return isConnectionDropped(hub->text());
  return isConnectionDropped(QString::fromUtf8(error.what()));
}

int ChatSendRecovery::countUserTurns(const std::optional<ChatRoom>& room, const QString& text) {
  const QString wanted = Util::trimUnicode(text);
  if (!room || wanted.isEmpty()) return 0;
  int count = 0;
  for (const ChatMessage& m : room->messages)
    if (m.role == QLatin1String("user") && Util::trimUnicode(m.text) == wanted) ++count;
  return count;
}

QString ChatSendRecovery::normalizeVoicePayload(const std::optional<QString>& payload) {
  QString text = Util::trimUnicode(payload.value_or(QString()));
  const qsizetype at = text.indexOf(QLatin1String("base64,"));
  if (at >= 0) text = Util::trimUnicode(text.mid(at + 7));
  return text;
}

int ChatSendRecovery::countUserVoiceTurnsIn(const QList<ChatMessage>& messages, const std::optional<QString>& payload) {
  const QString wanted = normalizeVoicePayload(payload);
  if (wanted.isEmpty()) return 0;
  int count = 0;
  for (const ChatMessage& m : messages)
    if (m.role == QLatin1String("user") && !m.isPending && normalizeVoicePayload(m.voiceBase64) == wanted) ++count;
  return count;
}

int ChatSendRecovery::countUserVoiceTurns(const std::optional<ChatRoom>& room, const std::optional<QString>& payload) {
  return room ? countUserVoiceTurnsIn(room->messages, payload) : 0;
}

QCoro::Task<ChatResendResult> ChatSendRecovery::recover(QString roomId, QString text, int countBefore,
                                                        std::function<QCoro::Task<ChatSendResult>()> resend) {
  const std::optional<ChatRoom> room = co_await readBack(roomId);
  if (!room) co_return ChatResendResult{ChatResendKind::unverifiable, std::nullopt, std::nullopt};
  if (countUserTurns(room, text) > countBefore)
    co_return ChatResendResult{ChatResendKind::alreadyDelivered, room, std::nullopt};
  ChatSendResult sent = co_await resend();
  co_return ChatResendResult{ChatResendKind::resent, std::nullopt, sent};
}

QCoro::Task<VoiceSendVerification> ChatSendRecovery::verifyVoiceDelivery(QString payload, QString roomId,
                                                                         int countBefore) {
  const std::optional<ChatRoom> room = co_await readBack(roomId);
  if (!room) co_return VoiceSendVerification{VoiceSendVerdict::unreachable, std::nullopt};
  const VoiceSendVerdict verdict =
      countUserVoiceTurns(room, payload) > countBefore ? VoiceSendVerdict::delivered : VoiceSendVerdict::notRecorded;
  co_return VoiceSendVerification{verdict, room};
}
