#include "core/services/ai_chat/chat_room.h"

#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSet>

#include <cmath>
#include <stdexcept>

namespace {

QString roomText(const QJsonObject& map, QStringView camel) {
  return JsonRead::optString(JsonRead::field(map, camel)).value_or(QString());
}

int roomTokenCount(const QJsonObject& map, QStringView camel) {
  const QJsonValue v = JsonRead::field(map, camel);
  if (v.isUndefined() || v.isNull()) return 0;
  const double d = v.toDouble();
  if (!v.isDouble() || std::floor(d) != d || std::abs(d) > 2147483647.0)
    throw std::invalid_argument("token count is not an integer");
  return static_cast<int>(d);
}

ChatMessage turnSide(const QString& role, const QString& text, const QString& voice, const QDateTime& at) {
  ChatMessage m;
  m.role = role;
  m.text = text;
  m.createdDate = at;
  if (!voice.isEmpty()) m.voiceBase64 = voice;
  return m;
}

// A server turn record: the user's side, then the reply's, each only when it
// has a text or a voice.
void appendTurnMessages(const QJsonObject& record, QList<ChatMessage>& out) {
  const QDateTime at = ChatMessage::createdDateFromMap(record);
  const QString userVoice = roomText(record, u"sendVoiceBase64");
  const QString replyVoice = roomText(record, u"receivedVoiceBase64");
  const QString userText = roomText(record, u"sendMessage");
  const QString replyText = roomText(record, u"receivedMessage");
  if (!userText.isEmpty() || !userVoice.isEmpty())
    out.append(turnSide(QStringLiteral("user"), userText, userVoice, at));
  if (!replyText.isEmpty() || !replyVoice.isEmpty()) {
    ChatMessage reply = turnSide(QStringLiteral("assistant"), replyText, replyVoice, at);
    reply.providerName = ChatMessage::providerNameFromMap(record);
    out.append(reply);
  }
}

}  // namespace

ChatRoom ChatRoom::fromMap(const QJsonObject& map) {
  ChatRoom room;
  QList<ChatMessage> all;
  const QJsonValue messages = JsonRead::field(map, u"messages");
  if (messages.isArray())
    for (const QJsonValue& e : messages.toArray()) {
      if (!e.isObject()) continue;
      const QJsonObject record = e.toObject();
      if (record.contains(QLatin1String("role")) || record.contains(QLatin1String("Role")))
        all.append(ChatMessage::fromMap(record));
      else
        appendTurnMessages(record, all);
    }
  QSet<QString> seen;
  for (const ChatMessage& m : all) {
    const QString key = m.role + u'_' + m.text + u'_' + QString::number(m.createdDate.toMSecsSinceEpoch());
    if (seen.contains(key)) continue;
    seen.insert(key);
    room.messages.append(m);
  }

  room.id = roomText(map, u"id");
  room.server = roomText(map, u"server");
  room.model = roomText(map, u"model");
  room.createdDate = ChatMessage::createdDateFromMap(map);
  room.sentTokenCount = roomTokenCount(map, u"sentTokenCount");
  room.wholeSentTokenCount = roomTokenCount(map, u"wholeSentTokenCount");
  room.receivedTokenCount = roomTokenCount(map, u"receivedTokenCount");
  room.wholeReceivedTokenCount = roomTokenCount(map, u"wholeReceivedTokenCount");
  return room;
}
