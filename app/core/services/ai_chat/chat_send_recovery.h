#pragma once

// A turn to the AI assistant whose hub connection closed in flight: did the
// server get it? The room is read back and the user's turns with the same
// content are counted against the count before the send. Reading back
// failing is an answer of its own; it never throws.

#include "core/services/ai_chat/chat_room.h"
#include "core/services/ai_chat/chat_service.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

enum class ChatResendKind { alreadyDelivered, resent, unverifiable };

struct ChatResendResult {
  ChatResendKind kind = ChatResendKind::unverifiable;
  std::optional<ChatRoom> room;              // for alreadyDelivered
  std::optional<ChatSendResult> sendResult;  // for resent
};

enum class VoiceSendVerdict { delivered, notRecorded, unreachable };

struct VoiceSendVerification {
  VoiceSendVerdict verdict = VoiceSendVerdict::unreachable;
  std::optional<ChatRoom> room;
};

class ChatSendRecovery {
public:
  // The hub client's texts for a connection that closed or was not up.
  static bool isConnectionDropped(const std::exception& error);
  static bool isConnectionDropped(const QString& errorText);

  static int countUserTurns(const std::optional<ChatRoom>& room, const QString& text);
  // Without a data-URL head ("…base64,"), trimmed.
  static QString normalizeVoicePayload(const std::optional<QString>& payload);
  static int countUserVoiceTurnsIn(const QList<ChatMessage>& messages, const std::optional<QString>& payload);
  static int countUserVoiceTurns(const std::optional<ChatRoom>& room, const std::optional<QString>& payload);

  // A failure of `resend` reaches the caller.
  static QCoro::Task<ChatResendResult> recover(QString roomId, QString text, int countBefore,
                                               std::function<QCoro::Task<ChatSendResult>()> resend);
  static QCoro::Task<VoiceSendVerification> verifyVoiceDelivery(QString payload, QString roomId, int countBefore);
};
