#pragma once

// An AI conversation on the server: who answered (server and model), the
// token counts and the turns.

#include "core/services/ai_chat/chat_message.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

struct ChatRoom {
  QString id;
  QString server;
  QString model;
  QDateTime createdDate;
  QList<ChatMessage> messages;
  int sentTokenCount = 0;
  int wholeSentTokenCount = 0;
  int receivedTokenCount = 0;
  int wholeReceivedTokenCount = 0;

  // Messages come as role-bearing records or as turn records (a user side
  // and a reply side), repeats removed. Throws std::invalid_argument for a
  // token count that is present and not an integer.
  static ChatRoom fromMap(const QJsonObject& map);
};
