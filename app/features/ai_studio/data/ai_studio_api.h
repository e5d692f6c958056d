#pragma once

// What AI Studio asks of the backend beyond the chat room clients: the
// signed-in user's own id for its calls, the spoken turn
// ("/VoiceChat/processJson") and a room as the server keeps it.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

class AiStudioApi {
public:
  // The stored sign-in's user id; empty when missing.
  static QCoro::Task<QString> storedUserId();
  // The token's user first, then the stored one; throws "User not
  // authenticated" before any request when there is none.
  static QCoro::Task<QString> voiceUserId();
  // The answer's data for a recording sent to the room ("" starts a new conversation).
  static QCoro::Task<QJsonObject> processVoice(QString recording, QString chatRoomId);
  // The room's record on the server ("/ChatRoom/<id>"); empty when the answer has none.
  static QCoro::Task<QJsonObject> room(QString roomId);
  // The text of `key`, else of its Pascal-case twin; empty when neither is a non-empty text.
  static QString answerText(const QJsonObject& data, const char* camel, const char* pascal);
  static QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }
};
