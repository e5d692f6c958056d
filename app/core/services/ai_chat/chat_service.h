#pragma once

// The REST client of the server's AI chat rooms. Every failure of a call is
// the REST client's ApiException.

#include "core/services/ai_chat/chat_room.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What a send came back with.
struct ChatSendResult {
  ChatRoom chatRoom;
  std::optional<QString> resolvedProviderName;  // the provider that answered
  bool usedFallback = false;                    // a fallback provider answered
  std::optional<QString> aiStatus;              // the answer's AI status code
};

struct ChatSendOptions {
  QString chatRoomId;        // empty: the send starts a new room
  QString sharedProviderId;  // non-empty: an AI another user shares answers
};

struct ChatAppendTurn {
  QString userId;
  QString userMessage;
  QString assistantMessage;
  QString chatRoomId;
  QString server;
  QString model;
  int sentTokenCount = 0;
  int receivedTokenCount = 0;
};

class ChatService {
public:
  static QCoro::Task<QList<ChatRoom>> listRooms(QString userId);
  // The 50 newest rooms.
  static QCoro::Task<QList<ChatRoom>> listLatest(QString userId);
  static QCoro::Task<ChatRoom> getRoom(QString roomId);
  static QCoro::Task<bool> deleteRoom(QString roomId, QString userId);
  // Throws std::runtime_error("Unexpected response payload") for an answer
  // without a data object.
  static QCoro::Task<ChatSendResult> sendMessageMeta(QString message, QString userId,
                                                     ChatSendOptions options = ChatSendOptions());
  static QCoro::Task<ChatRoom> sendMessage(QString message, QString userId, QString chatRoomId = QString());
  // Stores a turn answered on this computer; the room id, or nullopt.
  static QCoro::Task<std::optional<QString>> appendTurn(ChatAppendTurn turn);

  // The rooms of a list answer's data; anything but a list is no rooms.
  static QList<ChatRoom> roomsFrom(const std::optional<QJsonObject>& data);
};
