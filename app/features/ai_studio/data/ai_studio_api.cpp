/*
 * Resolves the user's id from the stored session, sends voice recordings and room lookups to the
 * backend, and picks answer text out of JSON.
 */
#include "features/ai_studio/data/ai_studio_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/services/auth/auth_storage.h"

#include <stdexcept>

// Gives an empty string when the session holds no id, where voiceUserId throws.
QCoro::Task<QString> AiStudioApi::storedUserId() {
  const AuthSession session = co_await AuthStorage::read();
  co_return session.userId.value_or(QString());
}

// The token's id wins over the stored one: if the token yields none and the session holds 42, the
// result is 42. With neither it throws, so processVoice sends nothing.
QCoro::Task<QString> AiStudioApi::voiceUserId() {
  const AuthSession session = co_await AuthStorage::read();
  QString id = AuthStorage::userIdFromToken(session.token).value_or(QString());
  if (id.isEmpty()) id = session.userId.value_or(QString());
  if (id.isEmpty()) throw std::runtime_error("User not authenticated");
  co_return id;
}

QCoro::Task<QJsonObject> AiStudioApi::processVoice(QString recording, QString chatRoomId) {
  const QString userId = co_await voiceUserId();
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("userId"), userId}};
  options.body = ApiBody(QJsonObject{{"audioBase64", recording}, {"remember", true}, {"chatRoomId", chatRoomId}});
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/VoiceChat/processJson"), std::move(options));
  co_return response.data.value_or(QJsonObject());
}

QCoro::Task<QJsonObject> AiStudioApi::room(QString roomId) {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/ChatRoom/") + ApiPath::idSegment(roomId));
  co_return response.data.value_or(QJsonObject());
}

// Skips values that are empty or not strings: an empty camel value beside a pascal value of "Hi"
// gives "Hi".
QString AiStudioApi::answerText(const QJsonObject& data, const char* camel, const char* pascal) {
  for (const char* key : {camel, pascal}) {
    const QJsonValue v = data.value(QLatin1String(key));
    if (v.isString() && !v.toString().isEmpty()) return v.toString();
  }
  return {};
}
